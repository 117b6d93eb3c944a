// Reading an SQLite column as bytes, shared by the store's sources.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string_view>

namespace engine {

// The column's bytes (text or blob) as the statement holds them, valid until its
// next step or reset; empty for NULL.
inline std::string_view columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int bytes = sqlite3_column_bytes(statement, column);
    return text ? std::string_view(text, static_cast<size_t>(bytes)) : std::string_view();
}

} // namespace engine
