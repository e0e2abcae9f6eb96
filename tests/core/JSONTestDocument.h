#pragma once

#include "ES/JSONValue.h"

#include <gtest/gtest.h>

#include <simdjson.h>

#include <string_view>

// A JSON text parsed for a test; the views it hands out live as long as it does.
class JSONTestDocument {
public:
    explicit JSONTestDocument(std::string_view json)
    {
        m_error = m_parser.parse(json.data(), json.size(), true).get(m_root);
    }

    bool ok() const { return m_error == simdjson::SUCCESS; }
    JSONValue root() const { return JSONValue(m_root); }
    // The top-level object; fails the test when the text is not one.
    JSONObject object() const
    {
        simdjson::dom::object object;
        EXPECT_EQ(m_root.get(object), simdjson::SUCCESS) << "not a JSON object";
        return JSONObject(object);
    }

private:
    simdjson::dom::parser m_parser;
    simdjson::dom::element m_root;
    simdjson::error_code m_error = simdjson::UNINITIALIZED;
};
