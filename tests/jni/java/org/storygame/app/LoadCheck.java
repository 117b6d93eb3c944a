package org.storygame.app;

/**
 * Loads a library the way an app does, then calls the natives of the activity class that
 * need no GL context: each binds to its exported symbol at its first call, or throws
 * UnsatisfiedLinkError. Run by the JNI tests in a VM of its own, with the phone's library.
 */
public final class LoadCheck {
    private LoadCheck() {}

    public static void main(String[] args) {
        StoryActivity.load(args[0]);
        int[] none = new int[0];
        float[] nowhere = new float[0];
        for (String phase : new String[] {"began", "moved", "ended", "cancelled"}) {
            StoryActivity.touches(phase, none, nowhere, nowhere);
        }
        StoryActivity.surfaceChanged(1280, 720);
        StoryActivity.drawFrames(1, 16666667L);
        StoryActivity.backKey();
        StoryActivity.pause();
        StoryActivity.resume();
        StoryActivity.soundFinished(1);
        StoryActivity.endVideo();
        StoryActivity.resumeActivity();
        System.out.println("every native bound");
    }
}
