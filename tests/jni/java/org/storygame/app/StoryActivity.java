package org.storygame.app;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;

/**
 * Stands in for the host activity in the JNI tests: the thirteen host methods record each
 * call (name and argument) and answer with values the test set. The static side is the
 * test's handle: which object {@code cppCall_logsth} hands out, the answers, the record,
 * and Java calls of the library's natives. Text crosses to the test as real UTF-8 bytes,
 * so the test never reads strings through the code it checks.
 *
 * It also plays the phone: it serves the package assets from a folder (counting what it
 * served), gives the writable folder, records the sound calls apart from the others, and
 * calls the GL view's natives as a GLSurfaceView and its activity would, on the caller's
 * thread, with a frame clock the test steps.
 */
public class StoryActivity {
    private static final List<String> calls = new ArrayList<>();
    private static Object current;
    private static boolean getterThrows;
    private static Thread lastCaller;

    private static boolean wifi;
    private static boolean network;
    private static int versionCode;
    private static String packageId;

    private static final List<String> soundCalls = new ArrayList<>();
    private static File assetRoot;
    private static String writablePath;
    private static int servedFiles;
    private static long servedBytes;
    private static boolean soundAccepted = true;
    private static float soundDuration = -1.0f;
    private static long clockNanos;

    private final boolean throwing;

    StoryActivity(boolean throwing) {
        this.throwing = throwing;
    }

    public static Object cppCall_logsth() {
        if (getterThrows) {
            throw new IllegalStateException("no activity yet");
        }
        return current;
    }

    // The test's handle.

    public static void load(String libraryPath) {
        System.load(libraryPath);
    }

    /** What cppCall_logsth hands out from now on. */
    public static void use(String kind) {
        getterThrows = false;
        switch (kind) {
            case "full":
                current = new StoryActivity(false);
                break;
            case "throwing":
                current = new StoryActivity(true);
                break;
            case "partial":
                current = new PartialActivity();
                break;
            case "plain":
                current = new Object();
                break;
            case "null":
                current = null;
                break;
            case "throwingGetter":
                current = new StoryActivity(false);
                getterThrows = true;
                break;
            default:
                throw new IllegalArgumentException(kind);
        }
    }

    public static void answer(boolean wifi, boolean network, int versionCode, byte[] packageIdUtf8) {
        StoryActivity.wifi = wifi;
        StoryActivity.network = network;
        StoryActivity.versionCode = versionCode;
        StoryActivity.packageId =
                packageIdUtf8 == null ? null : new String(packageIdUtf8, StandardCharsets.UTF_8);
    }

    /** The calls since the last take, one "name(argument)" a line, as UTF-8. */
    public static byte[] takeCalls() {
        String text = String.join("\n", calls);
        calls.clear();
        return text.getBytes(StandardCharsets.UTF_8);
    }

    static void record(String call) {
        calls.add(call);
        lastCaller = Thread.currentThread();
    }

    /** Whether the thread of the last recorded call is still known to the VM. */
    public static boolean lastCallerAlive() {
        return lastCaller != null && lastCaller.isAlive();
    }

    public static void endVideo() {
        nativeCppEndVideo();
    }

    public static void resumeActivity() {
        nativeOnResumeCallback();
    }

    private static native void nativeCppEndVideo();

    private static native void nativeOnResumeCallback();

    // The phone: assets, writable folder, sound and the GL view.

    /** Assets are served from this folder (null: none), the writable folder is given as is. */
    public static void serve(String assetFolder, String writable) {
        assetRoot = assetFolder == null ? null : new File(assetFolder);
        writablePath = writable;
        servedFiles = 0;
        servedBytes = 0;
        soundCalls.clear();
        soundAccepted = true;
        soundDuration = -1.0f;
    }

    public static int servedFiles() {
        return servedFiles;
    }

    public static long servedBytes() {
        return servedBytes;
    }

    /** Whether the sound calls are accepted, and the length every file is said to have. */
    public static void soundAnswers(boolean accepted, float duration) {
        soundAccepted = accepted;
        soundDuration = duration;
    }

    /** The sound calls since the last take, one a line, as UTF-8. */
    public static byte[] takeSoundCalls() {
        String text = String.join("\n", soundCalls);
        soundCalls.clear();
        return text.getBytes(StandardCharsets.UTF_8);
    }

    public static void surfaceCreated() {
        nativeOnSurfaceCreated();
    }

    public static void surfaceChanged(int width, int height) {
        nativeOnSurfaceChanged(width, height);
    }

    /** The GL view's draw calls, the clock moving on by stepNanos before each. */
    public static void drawFrames(int count, long stepNanos) {
        for (int i = 0; i < count; ++i) {
            clockNanos += stepNanos;
            nativeOnDrawFrame(clockNanos);
        }
    }

    /** The clock jumps, as when the app was away; no frame is drawn. */
    public static void passTime(long nanos) {
        clockNanos += nanos;
    }

    /** Wall time of `count` draw calls in a row, in nanoseconds. */
    public static long timeDrawFrames(int count, long stepNanos) {
        long start = System.nanoTime();
        drawFrames(count, stepNanos);
        return System.nanoTime() - start;
    }

    /** phase: "began", "moved", "ended" or "cancelled"; pointers in pixels. */
    public static void touches(String phase, int[] ids, float[] xs, float[] ys) {
        switch (phase) {
            case "began":
                nativeOnTouchesBegin(ids, xs, ys);
                break;
            case "moved":
                nativeOnTouchesMove(ids, xs, ys);
                break;
            case "ended":
                nativeOnTouchesEnd(ids, xs, ys);
                break;
            case "cancelled":
                nativeOnTouchesCancel(ids, xs, ys);
                break;
            default:
                throw new IllegalArgumentException(phase);
        }
    }

    public static void backKey() {
        nativeOnKeyBack();
    }

    public static void pause() {
        nativeOnPause();
    }

    public static void resume() {
        nativeOnResume();
    }

    public static void soundFinished(int id) {
        nativeOnSoundFinished(id);
    }

    private static native void nativeOnSurfaceCreated();

    private static native void nativeOnSurfaceChanged(int width, int height);

    private static native void nativeOnDrawFrame(long nanoTime);

    private static native void nativeOnTouchesBegin(int[] ids, float[] xs, float[] ys);

    private static native void nativeOnTouchesMove(int[] ids, float[] xs, float[] ys);

    private static native void nativeOnTouchesEnd(int[] ids, float[] xs, float[] ys);

    private static native void nativeOnTouchesCancel(int[] ids, float[] xs, float[] ys);

    private static native void nativeOnKeyBack();

    private static native void nativeOnPause();

    private static native void nativeOnResume();

    private static native void nativeOnSoundFinished(int id);

    // The host methods.

    private void called(String name, String argument) {
        if (throwing) {
            throw new IllegalStateException(name + " failed in the host");
        }
        record(name + "(" + argument + ")");
    }

    public void makeVideoViewJni() {
        called("makeVideoViewJni", "");
    }

    public void stopMusicJni() {
        called("stopMusicJni", "");
    }

    public void moveYoutubeJni(String url) {
        called("moveYoutubeJni", url);
    }

    public void moveAppStoreJNI(String packageName) {
        called("moveAppStoreJNI", packageName);
    }

    public void showWebViewJNI(String url) {
        called("showWebViewJNI", url);
    }

    public void moveWebView(String url) {
        called("moveWebView", url);
    }

    public boolean isWifiConnectedJNI() {
        called("isWifiConnectedJNI", "");
        return wifi;
    }

    public boolean isNetWorkConnectedJNI() {
        called("isNetWorkConnectedJNI", "");
        return network;
    }

    public int getVersionCodeJni() {
        called("getVersionCodeJni", "");
        return versionCode;
    }

    public String getPackageID() {
        called("getPackageID", "");
        return packageId;
    }

    public void forceUpdateAppJNI() {
        called("forceUpdateAppJNI", "");
    }

    public void initBannerJNI(int useBanner) {
        called("initBannerJNI", Integer.toString(useBanner));
    }

    public void initInterstitialJNI(int useInterstitial) {
        called("initInterstitialJNI", Integer.toString(useInterstitial));
    }

    /** The game quits and the process ends once this returns; a phone's host finishes the activity. */
    public void finishActivityJni() {
        called("finishActivityJni", "");
        System.err.println("finishActivityJni: the activity finishes");
    }

    // The phone's services.

    private File asset(String name) {
        if (throwing) {
            throw new IllegalStateException("the asset manager failed in the host");
        }
        return assetRoot == null ? null : new File(assetRoot, name);
    }

    public int assetKindJni(String name) {
        File file = asset(name);
        if (file == null) {
            return 0;
        }
        return file.isFile() ? 1 : file.isDirectory() ? 2 : 0;
    }

    public byte[] readAssetJni(String name) {
        File file = asset(name);
        if (file == null || !file.isFile()) {
            return null;
        }
        try {
            byte[] bytes = Files.readAllBytes(file.toPath());
            servedFiles++;
            servedBytes += bytes.length;
            return bytes;
        } catch (IOException e) {
            return null;
        }
    }

    public String getWritablePathJni() {
        return writablePath;
    }

    private void sound(String call) {
        if (throwing) {
            throw new IllegalStateException("the sound pool failed in the host");
        }
        soundCalls.add(call);
    }

    public boolean playMusicJni(int id, String file, boolean loop, float volume) {
        sound("playMusicJni(" + id + "," + file + "," + loop + "," + volume + ")");
        return soundAccepted;
    }

    public boolean playEffectJni(int id, String file, boolean loop, float volume) {
        sound("playEffectJni(" + id + "," + file + "," + loop + "," + volume + ")");
        return soundAccepted;
    }

    public void pauseSoundJni(int id) {
        sound("pauseSoundJni(" + id + ")");
    }

    public void resumeSoundJni(int id) {
        sound("resumeSoundJni(" + id + ")");
    }

    public void stopSoundJni(int id) {
        sound("stopSoundJni(" + id + ")");
    }

    public void setSoundVolumeJni(int id, float volume) {
        sound("setSoundVolumeJni(" + id + "," + volume + ")");
    }

    public float soundDurationJni(String file) {
        return soundDuration;
    }
}
