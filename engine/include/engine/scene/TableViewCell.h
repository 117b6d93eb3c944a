// One cell of a table view: a plain node placed by its lower-left corner at its
// cell's place in the table's container, carrying the index of the cell it shows.
// Made by the table's data source (or taken back from the table's queue of reusable
// cells); the table owns the cells it shows and the ones it keeps for reuse.
// Main thread only.
#pragma once

#include "engine/scene/Node.h"

#include <sys/types.h>

namespace engine {

class TableViewCell : public Node {
public:
    static constexpr ssize_t kInvalidIndex = -1;

    static TableViewCell* create();
    bool init() override;

    ssize_t getIdx() const { return _idx; }
    void setIdx(ssize_t idx) { _idx = idx; }
    // Forgets the index (the cell waits for reuse).
    void reset() { _idx = kInvalidIndex; }

    TableViewCell() = default;

protected:
    ssize_t _idx = kInvalidIndex;
};

} // namespace engine
