package org.storygame.app;

/**
 * A host activity of another build: most host methods are absent or declared with
 * another signature, which JNI must not take for them. Only getVersionCodeJni matches.
 */
public class PartialActivity {
    public int getVersionCodeJni() {
        StoryActivity.record("getVersionCodeJni()");
        return 77;
    }

    public int getPackageID() {
        StoryActivity.record("getPackageID:int");
        return 7;
    }

    public void moveYoutubeJni(CharSequence url) {
        StoryActivity.record("moveYoutubeJni:CharSequence(" + url + ")");
    }

    public void initBannerJNI(long useBanner) {
        StoryActivity.record("initBannerJNI:long(" + useBanner + ")");
    }

    public static boolean isWifiConnectedJNI() {
        StoryActivity.record("isWifiConnectedJNI:static");
        return true;
    }

    public Boolean isNetWorkConnectedJNI() {
        StoryActivity.record("isNetWorkConnectedJNI:Boolean");
        return Boolean.FALSE;
    }
}
