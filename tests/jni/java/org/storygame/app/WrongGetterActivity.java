package org.storygame.app;

/** A host class whose activity getter has another signature than the library asks for. */
public class WrongGetterActivity {
    public static StoryActivity cppCall_logsth() {
        StoryActivity.record("WrongGetterActivity.cppCall_logsth");
        return new StoryActivity(false);
    }
}
