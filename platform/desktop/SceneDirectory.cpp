#include "desktop/SceneDirectory.h"

#include "desktop/Showcase.h"

#include "app/LogoScene.h"
#include "front/MainScene.h"
#include "front/PrivacyPopupScene.h"
#include "minigame/PuzzleGameLayer.h"
#include "minigame/SketchGameLayer.h"

#include "engine/scene/Scene.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace desktop {
namespace {

std::string demangled(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status != 0 || !name) {
        return type.name();
    }
    std::string result(name);
    std::free(name);
    return result;
}

} // namespace

const std::vector<SceneDirectory::Entry>& SceneDirectory::entries()
{
    static const std::vector<Entry> kEntries = {
        {"LogoScene", &LogoScene::createScene},
        {"MainScene", &MainScene::createScene},
        {"PrivacyPopupScene", &PrivacyPopupScene::createScene},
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
    if (children.empty()) {
        return demangled(typeid(*scene));
    }
    engine::Node* shown = children.front();
    return demangled(typeid(*shown));
}

} // namespace desktop
