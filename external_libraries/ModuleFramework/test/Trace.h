#pragma once

// Labels that callbacks add, each with its thread, and that a test waits on.

#include <tq/testing/Recorder.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tqtest {

/// Labels in the order added, each with the thread that added it.
class Trace : public tq::testing::Recorder<std::pair<std::string, std::thread::id>> {
public:
    void add(std::string label) { Recorder::add({std::move(label), std::this_thread::get_id()}); }

    std::vector<std::string> labels() const {
        std::vector<std::string> result;
        for (auto& item : items()) {
            result.push_back(item.first);
        }
        return result;
    }
    std::vector<std::thread::id> threads() const {
        std::vector<std::thread::id> result;
        for (auto& item : items()) {
            result.push_back(item.second);
        }
        return result;
    }
};

}  // namespace tqtest
