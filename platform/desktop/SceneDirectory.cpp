/*
 * Maps scene names to the functions that create them, and a running scene back to a class name.
 * Two fixed tables hold the entries, one for the game's scenes and one for the showcases, and find
 * searches both. Habit scenes go through small wrappers that set the design size before the scene
 * is created. nameOf does not use the tables: it reads the run-time type of what the scene shows.
 */
#include "desktop/SceneDirectory.h"

#include "desktop/Showcase.h"

#include "app/LogoScene.h"
#include "front/MainScene.h"
#include "front/PrivacyPopupScene.h"
#include "habit/GameHabitCharacter.h"
#include "minigame/PuzzleGameLayer.h"
#include "minigame/SketchGameLayer.h"

#include "engine/runtime/Director.h"
#include "engine/scene/Scene.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace desktop {
namespace {

// Type names are stored in encoded form, such as "9LogoScene" for LogoScene. If decoding fails,
// the encoded name is returned as it is.
std::string demangled(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status != 0 || !name) {
        return type.name();
    }
    std::string result(name);
    // The buffer was allocated with malloc by __cxa_demangle and belongs to the caller, hence free
    // and the copy before it.
    std::free(name);
    return result;
}

// The habit scene keeps the design size the sketch scene before it set; opened
// directly it needs that size set here.
void useHabitDesignSize()
{
    engine::Director::getInstance()->setDesignResolutionSize(1024, 614, engine::ResolutionPolicy::EXACT_FIT);
}

engine::Scene* habitScene()
{
    useHabitDesignSize();
    return GameHabitCharacter::createScene();
}

// One habit stage started alone: the habit scene without its opening, that stage
// first. A stage's entry is {"ItsClass", &habitStage<its index>, kHabitScene}.
template <int Stage> engine::Scene* habitStage()
{
    // The stage index is a template argument, so each habitStage<N> is a plain function without
    // parameters that fits the same table column as createScene.
    useHabitDesignSize();
    return GameHabitCharacter::createSceneFromStage(Stage);
}

const char* const kHabitScene = "GameHabitCharacter";

} // namespace

const std::vector<SceneDirectory::Entry>& SceneDirectory::entries()
{
    // Built on the first call and kept until the program ends, so the entry pointers that find
    // returns stay valid.
    static const std::vector<Entry> kEntries = {
        {"LogoScene", &LogoScene::createScene},
        {"MainScene", &MainScene::createScene},
        {"PrivacyPopupScene", &PrivacyPopupScene::createScene},
        {"GameHabitCharacter", &habitScene},
        {"WakeupLayer", &habitStage<0>, kHabitScene},
        {"WashFaceLayer", &habitStage<1>, kHabitScene},
        {"EatLayer", &habitStage<2>, kHabitScene},
        {"BrushTeethLayer", &habitStage<3>, kHabitScene},
        {"PoopooLayer", &habitStage<4>, kHabitScene},
        {"PuzzleGameLayer", &PuzzleGameLayer::createScene},
        {"SketchGameLayer", &SketchGameLayer::createScene},
    };
    return kEntries;
}

const std::vector<SceneDirectory::Entry>& SceneDirectory::showcases()
{
    static const std::vector<Entry> kShowcases = {
        {"ToastBoxShowcase", &ToastBoxShowcase::createScene},
        {"BlingBlingShowcase", &BlingBlingShowcase::createScene},
    };
    return kShowcases;
}

const SceneDirectory::Entry* SceneDirectory::find(const std::string& name)
{
    // Iterates over pointers to the tables, so no entry is copied and the returned address refers
    // to the table itself. Names must match exactly, and null means no entry has that name.
    for (const std::vector<Entry>* table : {&entries(), &showcases()}) {
        for (const Entry& entry : *table) {
            if (name == entry.name) {
                return &entry;
            }
        }
    }
    return nullptr;
}

std::string SceneDirectory::nameOf(engine::Scene* scene)
{
    if (!scene) {
        return "";
    }
    const auto& children = scene->getChildren();
    // A scene without children is named by its own class; otherwise the first child, the layer
    // placed in it, gives the name.
    if (children.empty()) {
        return demangled(typeid(*scene));
    }
    engine::Node* shown = children.front();
    return demangled(typeid(*shown));
}

} // namespace desktop
