// What kind of picture a game scene's opening or ending shows.
#pragma once

enum GAME_TYPE {
    GAME_TYPE_DIRECT = 0,    // no opening picture: the texts are read and play starts at once
    GAME_TYPE_HABIT = 1,     // the habit scene's opening: its own music, narration and face
    GAME_TYPE_VIDEO = 2,     // the intro video, played by the host before play
    GAME_TYPE_HABIT_END = 3, // the habit ending; its picture leads to the final ending
    GAME_TYPE_STORY_END = 4, // the final ending; its picture starts the story again
};
