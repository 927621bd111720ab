// A table of cases is a vector of rows, each with a name: the name is what
// a message prints for the row and what its test is called.  Declared in
// the unnamed namespace that each test file keeps its rows in, so that
// GoogleTest finds PrintTo beside them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

template <typename Row>
    requires requires(const Row &row) { row.name; }
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row> &info)
{
    return info.param.name;
}

} // namespace
