package org.storygame.app;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * Stands in for the host activity in the JNI tests: the thirteen host methods record each
 * call (name and argument) and answer with values the test set. The static side is the
 * test's handle: which object {@code cppCall_logsth} hands out, the answers, the record,
 * and Java calls of the library's natives. Text crosses to the test as real UTF-8 bytes,
 * so the test never reads strings through the code it checks.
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
}
