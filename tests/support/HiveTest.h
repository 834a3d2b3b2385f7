// A test whose registry is a hive file of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "ScopedEnv.h"
#include "ScratchDir.h"

//! TARVO_REGISTRY points at hive_ (registry.reg in a fresh folder, dir_),
//! which does not exist until the test writes it. The folder goes with the
//! test, whatever permissions the test left on it.
class HiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.emplace();
        dir_ = scratch_->Path();
        hive_ = dir_ / "registry.reg";
        registry_.emplace("TARVO_REGISTRY", hive_.string());
    }
    void TearDown() override {
        registry_.reset();
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
        scratch_.reset();
    }

    std::filesystem::path dir_;
    std::filesystem::path hive_;

private:
    std::optional<ScratchDir> scratch_;
    std::optional<ScopedEnv> registry_;
};
