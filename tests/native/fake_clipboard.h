#pragma once

#include "platform/clipboard.h"

#include <atomic>
#include <map>
#include <mutex>

namespace qbtest {

/// What an owner offered: its targets with their bytes, and who it is. A target without bytes
/// stays silent.
class FakeClipboardSource : public qb::platform::ClipboardSource {
public:
    qb::platform::ClipboardOwner who;
    std::vector<std::string> offered;
    std::map<std::string, std::string> bytes;
    std::map<std::string, std::string> types;
    std::vector<std::string> reads; ///< the targets read, in order

    qb::platform::ClipboardOwner owner() override { return who; }
    std::vector<std::string> targets() override { return offered; }
    qb::platform::ClipboardData read(const std::string &target, std::size_t budget) override
    {
        reads.push_back(target);
        qb::platform::ClipboardData out;
        auto it = bytes.find(target);
        if (it == bytes.end())
            return out;
        out.type = types.count(target) ? types[target] : target;
        out.bytes = it->second.substr(0, budget);
        out.overBudget = it->second.size() > budget;
        return out;
    }
};

/// A clipboard whose jobs run at once on the caller's thread against one fake source.
class FakeClipboard : public qb::platform::Clipboard {
public:
    std::atomic<std::uint64_t> seq{0};
    std::atomic<int> snapshots{0};
    std::mutex mutex;
    FakeClipboardSource source; ///< guarded by mutex
    bool foregroundOwn = false;

    bool watchable() const override { return true; }
    std::uint64_t sequence() const override { return seq.load(); }
    void post(Job job) override
    {
        std::lock_guard lock(mutex);
        ++snapshots;
        job(source);
    }
    void foregroundIsOwn(std::function<void(bool)> done) override { done(foregroundOwn); }
    void grabCaptureShortcut(std::function<void()>, std::function<void(qb::Result<>)> result) override { result({}); }
    bool compositorRunning() const override { return false; }
    void skipTaskbar(std::uint64_t) override {}
};

} // namespace qbtest
