// The parameters of one RPC request: key-value pairs written as a form body,
// "key=value&" per pair in the byte order of the keys, then the language pair. A key
// is stored once; the first value put for it stays. Values are written as they are,
// except the bytes that would change the body's structure or be decoded differently
// by the server's form parser ('%', '&', '=', '+', '#' and bytes below 0x21), which
// are written as %XX, so no value can add or change a parameter. Main thread only.
#pragma once

#include <map>
#include <string>

class Parameter {
public:
    Parameter();
    ~Parameter();

    void putData(const std::string& key, int value);                // "%d"
    void putData(const std::string& key, const std::string& value); // as it is
    void putData(const std::string& key, float value);              // "%f"
    void putData(const std::string& key, long value);               // "%ld"
    void putData(const std::string& key, double value);             // "%lf"

    // The body: every pair in key order, then "language=korean" when the setting
    // "is_korean" is 1, else "language=english". Logged once.
    std::string makeParameters();

private:
    void insert(const std::string& key, std::string value);

    std::map<std::string, std::string> entries; // std::string compares bytes as unsigned
};
