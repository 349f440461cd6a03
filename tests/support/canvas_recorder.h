// A software canvas with an observer that keeps every drawing call, for the canvas's own tests:
// no clock and no backend behind it.
#pragma once

#include "platform/software/software_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace showsaver::test {

class CanvasRecorder : public software::CanvasObserver {
  public:
    void canvasOperation(const software::CanvasOperation& operation) override {
        operations.push_back(operation);
    }
    [[nodiscard]] std::size_t count(software::OperationKind kind) const {
        return std::size_t(std::count_if(operations.begin(), operations.end(),
                                         [kind](const auto& op) { return op.kind == kind; }));
    }

    std::vector<software::CanvasOperation> operations;
};

// Starts each test from a fresh software canvas that reports to `recorded`.
class SoftwareCanvasTest : public testing::Test {
  protected:
    void SetUp() override { restart(); }
    void TearDown() override { software::setCanvasObserver(nullptr); }
    void restart() {
        software::setCanvasObserver(nullptr);
        software::resetCanvases();
        recorded = CanvasRecorder{};
        software::setCanvasObserver(&recorded);
    }

    CanvasRecorder recorded;
};

} // namespace showsaver::test
