// The skins of a skeleton file and their attachments: regions, meshes (weighted,
// linked, on trimmed regions), bounding boxes, paths, points, clipping polygons and
// 4.x sequences, placed on their atlas regions.
#include "engine/skeleton/SkeletonJson.h"

#include "engine/base/Log.h"
#include "skeleton/SkeletonJsonReader.h"
#include "skeleton/SkeletonMath.h"

#include <rapidjson/document.h>

#include <cmath>

namespace engine {
namespace {

using namespace skeleton_json;

using namespace skeleton_math;
// More frames than any sequence has are not looked up.
constexpr int kMaxSequenceFrames = 1000;
// Clipping polygons have a handful of corners.
constexpr int kMaxEarClipped = 256;

// Places a region attachment's picture in its bone's space, trimmed border
// included, and maps its corners onto the atlas page.
void placeRegion(Attachment& a)
{
    // Without a region the attachment's own size stands in for the packed and original sizes and
    // both offsets count as 0, so the corners below span the full width and height.
    const AtlasRegion* r = a.region;
    const float packedW = r ? static_cast<float>(r->width) : a.width;
    const float packedH = r ? static_cast<float>(r->height) : a.height;
    const float originalW = r ? static_cast<float>(r->originalWidth) : a.width;
    const float originalH = r ? static_cast<float>(r->originalHeight) : a.height;
    // World units per picture pixel. With an original width of 100 and an attachment width of 50
    // this is 0.5; a packed width of 80 at offset 10 then runs from -25 + 5 = -20 to -20 + 40 =
    // 20. An original size of zero gives 1 instead of a division by zero.
    const float unitX = (originalW > 0.0f ? a.width / originalW : 1.0f) * a.scaleX;
    const float unitY = (originalH > 0.0f ? a.height / originalH : 1.0f) * a.scaleY;
    const float left = -a.width * 0.5f * a.scaleX + (r ? r->offsetX : 0.0f) * unitX;
    const float bottom = -a.height * 0.5f * a.scaleY + (r ? r->offsetY : 0.0f) * unitY;
    const float right = left + packedW * unitX;
    const float top = bottom + packedH * unitY;
    // Bottom-left, top-left, top-right, bottom-right: the texture coordinates below rely on this
    // order.
    const float local[8] = {left, bottom, left, top, right, top, right, bottom};
    const float cs = std::cos(a.rotation * kRadiansPerDegree);
    const float sn = std::sin(a.rotation * kRadiansPerDegree);
    // Scale is already in the local corners, so the order is scale, rotation, then the shift by x
    // and y. Shifting first would swing the picture around the bone's origin.
    for (int i = 0; i < 8; i += 2) {
        a.corners[i] = local[i] * cs - local[i + 1] * sn + a.x;
        a.corners[i + 1] = local[i] * sn + local[i + 1] * cs + a.y;
    }
    if (!r) {
        return;
    }
    // The page's corners in the same order (bottom-left, top-left, top-right,
    // bottom-right); a picture turned by k quarters counter-clockwise has its
    // corner i on page corner i - k.
    const float page[8] = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
    // At 90 degrees quarters is 1, so corner 0 lands on page corner (0 + 4 - 1) % 4 = 3 and corner
    // 1 on page corner 0. Adding 4 keeps the remainder from going negative.
    const int quarters = r->degrees / 90;
    for (int i = 0; i < 4; ++i) {
        const int on = (i + 4 - quarters) % 4;
        a.uvs[2 * i] = page[2 * on];
        a.uvs[2 * i + 1] = page[2 * on + 1];
    }
}

// Reads a vertex list: unweighted when it holds two floats per vertex, else per
// vertex a bone count and that many (bone, x, y, weight). False when it is neither.
bool readVertices(Attachment& a, int vertexCount, float scale, int boneCount)
{
    // The raw numbers must already be in a.vertices. On false the attachment may be half filled,
    // so the callers drop it.
    const std::vector<float>& v = a.vertices;
    a.vertexCount = vertexCount;
    // No vertices is acceptable only when the list is empty too; deformLength is then not set
    // here.
    if (vertexCount <= 0) {
        return v.empty();
    }
    // The length alone tells the two layouts apart: four vertices with 8 numbers are plain x, y
    // pairs, while four vertices bound to one bone each take 4 * 5 = 20.
    if (v.size() == static_cast<size_t>(vertexCount) * 2) {
        a.weighted = false;
        a.local.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            a.local[i] = v[i] * scale;
        }
        a.deformLength = vertexCount * 2;
        return true;
    }
    a.weighted = true;
    size_t i = 0;
    for (int vertex = 0; vertex < vertexCount; ++vertex) {
        if (i >= v.size()) {
            return false;
        }
        const float countValue = v[i++];
        // The negated comparison also turns away NaN, and the upper limit keeps the casts in
        // range. The last test makes sure that all the influences announced are present, so the
        // inner loop needs no bounds check of its own.
        if (!(countValue >= 0.0f) || countValue > 1000.0f ||
            i + static_cast<size_t>(countValue) * 4 > v.size()) {
            return false;
        }
        const int count = static_cast<int>(countValue);
        a.influenceCount.push_back(count);
        for (int k = 0; k < count; ++k, i += 4) {
            const float bone = v[i];
            // Indices are checked against the bones already read, so bones must be loaded before
            // skins. Later code indexes the bone list with these values unchecked.
            if (!(bone >= 0.0f) || bone >= static_cast<float>(boneCount)) {
                return false;
            }
            a.influenceBones.push_back(static_cast<int>(bone));
            // Three floats per influence, so influence k has its x, y and weight at 3k, 3k + 1 and
            // 3k + 2, in step with influenceBones[k]. Positions are scaled; the weight is a ratio
            // and is not.
            a.influences.push_back(v[i + 1] * scale);
            a.influences.push_back(v[i + 2] * scale);
            a.influences.push_back(v[i + 3]);
        }
    }
    // Weighted vertices deform per influence, not per vertex: two vertices with 2 and 1 bones give
    // (2 + 1) * 2 = 6 floats.
    a.deformLength = static_cast<int>(a.influenceBones.size()) * 2;
    // Numbers left over mean that the list does not match the vertex count, which counts as
    // broken.
    return i == v.size();
}

// Mesh texture coordinates: from 0..1 over the region (as packed, turned as on the
// page) to the page.
void placeMeshUVs(const AtlasRegion* r, const std::vector<float>& regionUVs, float* out)
{
    const size_t n = regionUVs.size();
    // With no region the coordinates stay in 0..1 over the picture. The caller provides room for
    // as many floats as regionUVs holds.
    if (!r) {
        std::copy(regionUVs.begin(), regionUVs.end(), out);
        return;
    }
    const float width = r->u2 - r->u;
    const float height = r->v2 - r->v;
    // Mesh coordinates cover the picture before the packer stripped its blank border:
    // a trimmed region's are first taken to its packed part (beyond 0..1 where the
    // border was), then onto the page as the part lies there.
    const bool trimmed =
        (r->originalWidth != r->width || r->originalHeight != r->height) && r->width > 0 && r->height > 0;
    const float packedW = static_cast<float>(r->width), packedH = static_cast<float>(r->height);
    const float originalW = static_cast<float>(r->originalWidth),
                originalH = static_cast<float>(r->originalHeight);
    // offsetY is measured from the bottom while v runs downwards, so the border above has to be
    // worked out. For an original height of 100, a packed height of 60 and an offsetY of 10 it is
    // 30: v = 0.3 then becomes 0 and v = 0.9 becomes 1.
    const float top = originalH - r->offsetY - packedH; // the packed part's top in the picture
    for (size_t i = 0; i + 1 < n; i += 2) {
        float u = regionUVs[i];
        float v = regionUVs[i + 1];
        if (trimmed) {
            u = (u * originalW - r->offsetX) / packedW;
            v = (v * originalH - top) / packedH;
        }
        // For a quarter turn u and v swap axes. At 90 degrees the picture's top-left (0, 0) goes
        // to (r->u, r->v2), the page's bottom-left, which agrees with the corner shift in
        // placeRegion. Any angle not listed is mapped as unturned.
        switch (r->degrees) {
        case 90:
            out[i] = r->u + v * width;
            out[i + 1] = r->v + (1.0f - u) * height;
            break;
        case 180:
            out[i] = r->u + (1.0f - u) * width;
            out[i + 1] = r->v + (1.0f - v) * height;
            break;
        case 270:
            out[i] = r->u + (1.0f - v) * width;
            out[i + 1] = r->v + u * height;
            break;
        default:
            out[i] = r->u + u * width;
            out[i + 1] = r->v + v * height;
            break;
        }
    }
}

// Region corners' texture coordinates for `r` (see placeRegion).
void regionUVs(const AtlasRegion* r, float* out)
{
    // Corner order and quarter shift must stay the same as in placeRegion, since the results are
    // paired with corners computed there.
    const float page[8] = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
    const int quarters = r->degrees / 90;
    for (int i = 0; i < 4; ++i) {
        const int on = (i + 4 - quarters) % 4;
        out[2 * i] = page[2 * on];
        out[2 * i + 1] = page[2 * on + 1];
    }
}

// Ear clipping of a simple polygon (x, y pairs) into triangles; a polygon it cannot
// cut (crossing itself) is cut as a fan.
std::vector<uint16_t> triangulate(const std::vector<float>& polygon)
{
    const int n = static_cast<int>(polygon.size() / 2);
    std::vector<uint16_t> out;
    if (n < 3) {
        return out;
    }
    // Holds the indices of the corners not yet cut off. Triangles are written with these original
    // indices, so they stay valid for the vertex list however many corners have gone.
    std::vector<int> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        left[static_cast<size_t>(i)] = i;
    }
    auto px = [&](int i) { return polygon[static_cast<size_t>(i) * 2]; };
    auto py = [&](int i) { return polygon[static_cast<size_t>(i) * 2 + 1]; };
    // Twice the signed area; its sign tells which way the corners run. The square (0,0), (1,0),
    // (1,1), (0,1) gives 2, and listed backwards it gives -2.
    double area = 0.0;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        area += static_cast<double>(px(i)) * py(j) - static_cast<double>(px(j)) * py(i);
    }
    const float winding = area >= 0.0 ? 1.0f : -1.0f;
    // Multiplying by the winding makes a positive result mean a convex corner for both directions,
    // so the tests below need only one form.
    auto cross = [&](int a, int b, int c) {
        return ((px(b) - px(a)) * (py(c) - py(a)) - (py(b) - py(a)) * (px(c) - px(a))) * winding;
    };
    // Cutting ears costs the cube of the corners: larger polygons than any clipping
    // shape has are cut as a fan.
    int guard = n <= kMaxEarClipped ? n * n + 8 : 0;
    while (left.size() > 3 && guard-- > 0) {
        bool cut = false;
        const size_t m = left.size();
        for (size_t k = 0; k < m && !cut; ++k) {
            const int a = left[(k + m - 1) % m], b = left[k], c = left[(k + 1) % m];
            // A reflex corner is no ear, and one on a straight line would give a triangle without
            // area.
            if (cross(a, b, c) <= 0.0f) {
                continue;
            }
            bool inside = false;
            for (int p : left) {
                // Corners lying exactly on the candidate's edge count as inside, so such an ear is
                // passed over.
                if (p != a && p != b && p != c && cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f &&
                    cross(c, a, p) >= 0.0f) {
                    inside = true;
                    break;
                }
            }
            if (inside) {
                continue;
            }
            out.insert(out.end(),
                       {static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)});
            // Erasing shifts the later entries and makes m stale. Setting cut ends the scan, and
            // the next round starts on the shortened list.
            left.erase(left.begin() + static_cast<long>(k));
            cut = true;
        }
        // A whole round without an ear means that further rounds would find none either.
        if (!cut) {
            break;
        }
    }
    // Does two jobs: it writes the last triangle when three corners remain, and fans out whatever
    // could not be cut. The unit square first loses the ear (3, 0, 1), and the remaining corners
    // give (1, 2, 3).
    for (size_t k = 1; k + 1 < left.size(); ++k) {
        out.insert(out.end(), {static_cast<uint16_t>(left[0]), static_cast<uint16_t>(left[k]),
                               static_cast<uint16_t>(left[k + 1])});
    }
    return out;
}

} // namespace

namespace skeleton_json {

// Accepts skins as an array of named objects or as one object keyed by skin name. Bones and slots
// must be read already, because attachments are checked against both.
void Reader::readSkins(const Value& root)
{
    const Value* skins = member(root, "skins");
    if (skins && skins->IsArray()) {
        for (const Value& skin : skins->GetArray()) {
            // The lists are read only after success: when readSkin refuses a skin it adds nothing,
            // and back() would be the previous one.
            if (readSkin(getString(skin, "name"), member(skin, "attachments"))) {
                readSkinLists(_data.skins.back(), skin);
            }
        }
    } else if (skins && skins->IsObject()) {
        for (auto it = skins->MemberBegin(); it != skins->MemberEnd(); ++it) {
            readSkin(it->name.GetString(), &it->value);
        }
    }
    // Has to wait until the last skin is in place, both because a parent may sit in a later skin
    // and because the links keep pointers into the skins.
    linkMeshes();
    _data.defaultSkin = _data.findSkin("default");
}

bool Reader::readSkin(const std::string& name, const Value* slotsObject)
{
    // The first skin of a name wins; a later one with the same name is skipped.
    if (name.empty() || _data.findSkin(name) >= 0) {
        warn("skin", name);
        return false;
    }
    // Attachments are read in place: linked meshes name their skin by index.
    _data.skins.emplace_back();
    // This reference holds because no skin is added while this one is being filled.
    Skin& skin = _data.skins.back();
    skin.name = name;
    // One entry per slot, so a slot index that findSlot accepts can be used here directly.
    skin.attachments.resize(_data.slots.size());
    if (slotsObject && slotsObject->IsObject()) {
        for (auto s = slotsObject->MemberBegin(); s != slotsObject->MemberEnd(); ++s) {
            const int slot = _data.findSlot(s->name.GetString());
            if (slot < 0 || !s->value.IsObject()) {
                warn("attachments of the unknown slot", s->name.GetString());
                continue;
            }
            for (auto a = s->value.MemberBegin(); a != s->value.MemberEnd(); ++a) {
                readAttachment(skin, slot, a->name.GetString(), a->value);
            }
        }
    }
    return true;
}

// Builds the attachment locally and stores it as the last step, so each early return leaves the
// skin without a broken entry.
void Reader::readAttachment(Skin& skin, int slot, const std::string& name, const Value& v)
{
    static const struct {
        const char* name;
        AttachmentType type;
    } kTypes[] = {
        {"region", AttachmentType::Region},
        {"mesh", AttachmentType::Mesh},
        {"skinnedmesh", AttachmentType::Mesh},
        {"weightedmesh", AttachmentType::Mesh},
        {"linkedmesh", AttachmentType::LinkedMesh},
        {"boundingbox", AttachmentType::BoundingBox},
        {"path", AttachmentType::Path},
        {"point", AttachmentType::PointAttachment},
        {"clipping", AttachmentType::Clipping},
        {"regionsequence", AttachmentType::Sequence},
    };
    // A missing type means a plain region.
    const std::string typeName = getString(v, "type", "region");
    const auto* type =
        std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& t) { return typeName == t.name; });
    if (type == std::end(kTypes) || !v.IsObject()) {
        warn("attachment", name);
        return;
    }
    Attachment a;
    a.type = type->type;
    a.name = name;
    // The picture's name comes from "path", else from "name", else from the key in the skin;
    // a.name keeps the key in each case.
    a.path = getString(v, "path", getString(v, "name", name));
    a.color = readColor(v, "color", SkeletonColor{});
    if (const Value* vertices = member(v, "vertices"); vertices && vertices->IsArray()) {
        for (const Value& n : vertices->GetArray()) {
            a.vertices.push_back(toFloat(&n, 0.0f));
        }
    }
    if (const Value* sequence = member(v, "sequence"); sequence && sequence->IsObject()) {
        // A count of 0 stands for no sequence, and the methods that handle frames test for that.
        a.sequence.count = std::min(std::max(getInt(*sequence, "count", 0), 0), kMaxSequenceFrames);
        a.sequence.start = getInt(*sequence, "start", 1);
        a.sequence.digits = std::min(std::max(getInt(*sequence, "digits", 0), 0), 9);
        // Kept within the frames so that it can index them directly: with 5 frames a setup of 9
        // becomes 4. With no frames it is 0.
        a.sequence.setupIndex =
            std::min(std::max(getInt(*sequence, "setup", 0), 0), std::max(a.sequence.count - 1, 0));
    }
    const int boneCount = static_cast<int>(_data.bones.size());
    switch (a.type) {
    case AttachmentType::Region:
    case AttachmentType::Sequence:
        // From here on a sequence is a region that has frames; readSequenceFrames checks for this
        // type.
        a.type = AttachmentType::Region;
        a.x = getFloat(v, "x", 0.0f) * _scale;
        a.y = getFloat(v, "y", 0.0f) * _scale;
        a.rotation = getFloat(v, "rotation", 0.0f);
        a.scaleX = getFloat(v, "scaleX", 1.0f);
        a.scaleY = getFloat(v, "scaleY", 1.0f);
        a.width = getFloat(v, "width", 32.0f) * _scale;
        a.height = getFloat(v, "height", 32.0f) * _scale;
        // The order matters: findRegions supplies the region that placeRegion measures, and the
        // frames that readSequenceFrames places.
        findRegions(a, skin);
        placeRegion(a);
        readSequenceFrames(a);
        break;
    case AttachmentType::Mesh:
    case AttachmentType::LinkedMesh: {
        a.width = getFloat(v, "width", 0.0f) * _scale;
        a.height = getFloat(v, "height", 0.0f) * _scale;
        if (a.type == AttachmentType::LinkedMesh) {
            // Its own picture now; the geometry once every skin is read, as the
            // parent may come later.
            findRegions(a, skin);
            // "timelines" takes precedence over "deform"; with neither present the mesh inherits.
            const bool inherit = getBool(v, "timelines", getBool(v, "deform", true));
            // The skin is kept as an index, found from its position in the list, because the list
            // may move its elements when later skins are added.
            _links.push_back(Link{static_cast<size_t>(&skin - _data.skins.data()), slot, name,
                                  getString(v, "parent"), getString(v, "skin", "default"), inherit});
            break;
        }
        if (const Value* uvs = member(v, "uvs"); uvs && uvs->IsArray()) {
            for (const Value& n : uvs->GetArray()) {
                a.regionUVs.push_back(toFloat(&n, 0.0f));
            }
        }
        // A mesh has no vertex count of its own; it follows from the coordinate pairs. The 0xffff
        // limit lets each triangle index fit in 16 bits.
        const int vertexCount = static_cast<int>(a.regionUVs.size() / 2);
        bool valid = a.regionUVs.size() % 2 == 0 && vertexCount > 0 && vertexCount <= 0xffff &&
                     readVertices(a, vertexCount, _scale, boneCount);
        if (const Value* triangles = member(v, "triangles"); valid && triangles && triangles->IsArray()) {
            for (const Value& n : triangles->GetArray()) {
                const float index = toFloat(&n, -1.0f);
                // An entry that is not a number reads as -1 and fails here, as does NaN, so one
                // bad index rejects the whole mesh.
                if (!(index >= 0.0f) || index >= static_cast<float>(vertexCount)) {
                    valid = false;
                    break;
                }
                a.triangles.push_back(static_cast<uint16_t>(index));
            }
        }
        if (!valid || a.triangles.size() % 3 != 0) {
            warn("a mesh with broken vertices, texture coordinates or triangles:", name);
            return;
        }
        // Converted from corners to floats, two per corner: a hull of 4 becomes 8.
        a.hullLength = getInt(v, "hull", 0) * 2;
        findRegions(a, skin);
        placeMesh(a);
        break;
    }
    case AttachmentType::BoundingBox:
    case AttachmentType::Path:
    case AttachmentType::Clipping: {
        const int vertexCount = getInt(v, "vertexCount", 0);
        if (vertexCount < 0 || vertexCount > 0xffff || !readVertices(a, vertexCount, _scale, boneCount)) {
            warn("an attachment with broken vertices:", name);
            return;
        }
        if (a.type == AttachmentType::Path) {
            a.closed = getBool(v, "closed", false);
            a.constantSpeed = getBool(v, "constantSpeed", true);
            if (const Value* lengths = member(v, "lengths"); lengths && lengths->IsArray()) {
                for (const Value& n : lengths->GetArray()) {
                    // Lengths are distances, so they take the same scale as the vertices.
                    a.lengths.push_back(toFloat(&n, 0.0f) * _scale);
                }
            }
        } else if (a.type == AttachmentType::Clipping) {
            const std::string end = getString(v, "end");
            a.endSlot = end.empty() ? -1 : _data.findSlot(end);
            // The polygon is cut once, in its setup shape; it keeps its shape as it moves.
            std::vector<float> polygon(static_cast<size_t>(vertexCount) * 2);
            // Runs on across vertices and is not reset: with 2 and then 1 bones, the first vertex
            // uses influences 0 and 1 and the second uses 2.
            size_t influence = 0;
            for (int i = 0; i < vertexCount; ++i) {
                if (!a.weighted) {
                    polygon[static_cast<size_t>(i) * 2] = a.local[static_cast<size_t>(i) * 2];
                    polygon[static_cast<size_t>(i) * 2 + 1] = a.local[static_cast<size_t>(i) * 2 + 1];
                    continue;
                }
                float x = 0.0f, y = 0.0f;
                for (int k = 0; k < a.influenceCount[static_cast<size_t>(i)]; ++k, ++influence) {
                    const BoneData& bone = _data.bones[static_cast<size_t>(a.influenceBones[influence])];
                    const float w = a.influences[influence * 3 + 2];
                    x += (a.influences[influence * 3] + bone.x) * w;
                    y += (a.influences[influence * 3 + 1] + bone.y) * w;
                }
                polygon[static_cast<size_t>(i) * 2] = x;
                polygon[static_cast<size_t>(i) * 2 + 1] = y;
            }
            // Polygon corner i is vertex i, so these triangles index the attachment's vertices
            // directly.
            a.clipTriangles = triangulate(polygon);
        }
        break;
    }
    case AttachmentType::PointAttachment:
        a.x = getFloat(v, "x", 0.0f) * _scale;
        a.y = getFloat(v, "y", 0.0f) * _scale;
        a.rotation = getFloat(v, "rotation", 0.0f);
        break;
    }
    // An attachment already stored under this name in the slot is replaced.
    skin.attachments[static_cast<size_t>(slot)][name] = std::move(a);
}

void Reader::findRegions(Attachment& a, const Skin& skin)
{
    // Without an atlas nothing is looked up or logged. The list of frame regions stays empty,
    // which placeMesh and readSequenceFrames check before indexing it.
    if (!_data.atlas) {
        return;
    }
    SequenceData& sequence = a.sequence;
    if (sequence.count <= 0) {
        a.region = _data.atlas->findRegion(a.path);
        if (!a.region) {
            missingRegion(a, skin, a.path, 1, 1);
        }
        return;
    }
    sequence.regions.resize(static_cast<size_t>(sequence.count));
    std::string firstMissing;
    int missing = 0;
    for (int i = 0; i < sequence.count; ++i) {
        char number[16];
        // Pads the frame number with zeros to the wanted digits: path "run_", start 1 and 2 digits
        // give "run_01", then "run_02". Longer numbers are not cut, and the buffer has room for
        // any int.
        std::snprintf(number, sizeof number, "%0*d", sequence.digits, sequence.start + i);
        const std::string frame = a.path + number;
        sequence.regions[static_cast<size_t>(i)] = _data.atlas->findRegion(frame);
        // The count goes up only for a missing frame, and only the first one's name is kept for
        // the log.
        if (!sequence.regions[static_cast<size_t>(i)] && missing++ == 0) {
            firstMissing = frame;
        }
    }
    if (missing > 0) {
        missingRegion(a, skin, firstMissing, missing, sequence.count);
    }
    // The setup frame doubles as the attachment's own region; it is null when the atlas lacks that
    // frame.
    a.region = sequence.regions[static_cast<size_t>(sequence.setupIndex)];
}

void Reader::missingRegion(const Attachment& a, const Skin& skin, const std::string& region, int missing,
                           int wanted) const
{
    // One line per attachment, whatever its kind or number of frames: an artist
    // fixes the export from it.
    if (wanted > 1) {
        // The first missing region is named, so the number counts the others: 3 missing of 8 reads
        // "and 2 more of its 8".
        log("SkeletonJson: '%s': attachment '%s' of skin '%s' shows region '%s' and %d more of its %d "
            "sequence frames missing from atlas '%s'",
            _source.c_str(), a.name.c_str(), skin.name.c_str(), region.c_str(), missing - 1, wanted,
            _data.atlas->getSourceName().c_str());
        return;
    }
    log("SkeletonJson: '%s': attachment '%s' of skin '%s' shows region '%s' missing from atlas '%s'",
        _source.c_str(), a.name.c_str(), skin.name.c_str(), region.c_str(),
        _data.atlas->getSourceName().c_str());
}

void Reader::placeMesh(Attachment& a)
{
    // A linked mesh reads no coordinates of its own, so linkMeshes must set its parent before
    // calling this.
    const std::vector<float>& regionUVs = a.geometry().regionUVs;
    a.meshUVs.assign(regionUVs.size(), 0.0f);
    placeMeshUVs(a.region, regionUVs, a.meshUVs.data());
    SequenceData& sequence = a.sequence;
    if (sequence.count > 0) {
        // One block per frame, one after another: with 4 vertices a block is 8 floats and frame 2
        // starts at 16.
        sequence.uvs.assign(regionUVs.size() * static_cast<size_t>(sequence.count), 0.0f);
        for (int i = 0; i < sequence.count; ++i) {
            placeMeshUVs(sequence.regions.empty() ? nullptr : sequence.regions[static_cast<size_t>(i)],
                         regionUVs, &sequence.uvs[regionUVs.size() * static_cast<size_t>(i)]);
        }
    }
}

void Reader::linkMeshes()
{
    for (const Link& link : _links) {
        Skin& skin = _data.skins[link.skin];
        auto& bySlot = skin.attachments[static_cast<size_t>(link.slot)];
        // The entry is looked up again by name, since the link holds no pointer to it.
        auto it = bySlot.find(link.name);
        const int parentSkin = _data.findSkin(link.parentSkin);
        const Attachment* parent =
            parentSkin < 0 ? nullptr
                           : _data.skins[static_cast<size_t>(parentSkin)].find(link.slot, link.parent);
        // An earlier link with the same skin, slot and name may already have removed the entry.
        if (it == bySlot.end()) {
            continue;
        }
        // The parent has to be a mesh with its own geometry, so a linked mesh cannot be the parent
        // of another. Without a valid parent the attachment is removed, as it has no shape to
        // draw.
        if (!parent || parent->type != AttachmentType::Mesh) {
            warn("a linked mesh without its parent mesh:", link.name);
            bySlot.erase(it);
            continue;
        }
        Attachment& a = it->second;
        a.parentMesh = parent;
        // Null when the mesh does not inherit its parent's timelines.
        a.timelineSource = link.inherit ? parent : nullptr;
        a.vertexCount = parent->vertexCount;
        a.deformLength = parent->deformLength;
        // Comes after parentMesh is set; the region was found while the skin was read, so the
        // parent's coordinates now land on this mesh's own picture.
        placeMesh(a);
    }
    _links.clear();
}

void Reader::readSequenceFrames(Attachment& a)
{
    SequenceData& sequence = a.sequence;
    // Meshes with frames get their coordinates from placeMesh instead.
    if (sequence.count <= 0 || a.type != AttachmentType::Region) {
        return;
    }
    // Each frame takes 8 floats in both lists, four corners of two, so frame i starts at 8 * i.
    sequence.uvs.assign(8 * static_cast<size_t>(sequence.count), 0.0f);
    sequence.corners.assign(8 * static_cast<size_t>(sequence.count), 0.0f);
    // Frames are trimmed apart: each is placed by its own packed size and offsets.
    Attachment frame;
    // A scratch attachment with the same placement lets placeRegion work on each frame without
    // touching the corners already set for the setup frame.
    frame.x = a.x;
    frame.y = a.y;
    frame.rotation = a.rotation;
    frame.scaleX = a.scaleX;
    frame.scaleY = a.scaleY;
    frame.width = a.width;
    frame.height = a.height;
    for (int i = 0; i < sequence.count; ++i) {
        frame.region = sequence.regions.empty() ? nullptr : sequence.regions[static_cast<size_t>(i)];
        placeRegion(frame);
        std::copy(frame.corners, frame.corners + 8, &sequence.corners[8 * static_cast<size_t>(i)]);
        // A frame without a region still gets corners, from the attachment's full size, while its
        // texture coordinates stay at the zeros assigned above.
        if (frame.region) {
            regionUVs(frame.region, &sequence.uvs[8 * static_cast<size_t>(i)]);
        }
    }
}

} // namespace skeleton_json
} // namespace engine
