// Node reads with several requests in flight, and the fleet check's hand-off of finished nodes from its
// workers to the window's thread. Built for the thread sanitizer as well as for the normal suite.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "EditorFixture.h"
#include "FleetNodes.h"
#include "editor/FleetCheck.h"
#include "editor/LoadSettings.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// The thread that owns the window, without Qt: steps posted from any thread run here one after another in the
// order they were posted, as queued calls do in the window's event loop.
class TUiQueue {
 public:
  void Post(std::function<void()> step) {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FSteps.push_back(std::move(step));
    }
    FWake.notify_one();
  }
  // Runs posted steps on the calling thread until one of them sets *stop.
  void RunUntil(const bool& stop) {
    while (!stop) {
      std::function<void()> step;
      {
        std::unique_lock<std::mutex> guard(FLock);
        FWake.wait(guard, [this] { return !FSteps.empty(); });
        step = std::move(FSteps.front());
        FSteps.pop_front();
      }
      step();
    }
  }

 private:
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FSteps;
};

// Everything the check sets on a node, as one text to compare.
std::string Facts(const TFleetNode& node) {
  std::ostringstream out;
  out << node.Name << ' ' << node.GUID << " checked=" << node.Checked << " answered=" << node.Answered
      << " failure=" << node.Failure << " role=" << node.Role << " mversion=" << node.MVersion
      << " e/w/g=" << node.Errors << '/' << node.Warnings << '/' << node.Goods;
  for (const auto& f : node.Findings) out << " [" << f << ']';
  for (const auto& d : node.Mapping) out << " map=" << d.Read << ':' << d.Hash << ':' << d.Rows;
  for (const auto& g : node.ActiveMasterGUIDs) out << " master=" << g;
  for (const auto& g : node.SlavesMasterGUIDs) out << " slaves-master=" << g;
  return out.str();
}

class TEditorConcurrency : public test::TEditorTest {
 protected:
  void StartFleet(const sim::TFleetSpec& spec, const std::function<void(sim::TSimConfig&)>& adjust = {}) {
    sim::TSimConfig config = sim::FleetConfig(spec);
    if (adjust) adjust(config);
    FSim = std::make_unique<sim::TCsSim>(std::move(config));
    FSim->Start();
  }
};

using LoadConcurrency = TEditorConcurrency;
using FleetConcurrency = TEditorConcurrency;

// With every request in flight the report, the tables and the log are those of a load one table at a time.
// The first table's answer is held back until two later reads have reached the server, which only happens
// when they really overlap.
TEST_F(LoadConcurrency, ParallelReadsGiveWhatOneAtATimeGives) {
  std::mutex lock;
  std::condition_variable arrived;
  int laterReads = 0;
  bool holdFirst = false;
  bool overlapped = false;
  StartFleet({1, 1, {}}, [&](sim::TSimConfig& config) {
    config.TableSource = [&, inner = config.TableSource](const sim::TSimNode& node, const std::string& s) {
      std::unique_lock<std::mutex> guard(lock);
      if (s != "sQEL_INFO") {
        ++laterReads;
        arrived.notify_all();
      } else if (holdFirst) {
        overlapped = arrived.wait_for(guard, 20s, [&] { return laterReads >= 2; });
      }
      guard.unlock();
      return inner(node, s);
    };
  });
  const std::string guid = sim::FleetNodeGUID(1);
  FSim->SetTableBehaviour("", "sQEL_GROUPS", test::Behaviour([](auto& b) { b.HttpStatus = 503; }));
  FSim->SetTableBehaviour("", "sQEL_VERSIONS",
                          test::Behaviour([](auto& b) { b.Fault = "versions refused"; }));

  auto load = [&](int parallelReads) {
    const std::size_t from = NewLines().size();
    TLoadReport report = LoadFromNode(Link(guid, sim::FleetNodeName(true, 1)), parallelReads);
    const auto lines = NewLines();
    return std::make_pair(std::move(report), std::vector<std::string>(lines.begin() + from, lines.end()));
  };
  const auto [one, oneLog] = load(1);
  {
    std::lock_guard<std::mutex> guard(lock);
    laterReads = 0;
    holdFirst = true;
  }
  const auto [all, allLog] = load(static_cast<int>(FullLoadTables().size()));

  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_TRUE(overlapped) << "the later reads did not arrive while the first one was waiting";
  }
  ASSERT_EQ(all.Tables.size(), one.Tables.size());
  for (std::size_t i = 0; i < one.Tables.size(); ++i) {
    SCOPED_TRACE(one.Tables[i].Name);
    EXPECT_EQ(all.Tables[i].Name, one.Tables[i].Name);
    EXPECT_EQ(all.Tables[i].Table->RecordCount(), one.Tables[i].Table->RecordCount());
    EXPECT_EQ(TableContentHash(*all.Tables[i].Table), TableContentHash(*one.Tables[i].Table));
  }
  EXPECT_EQ(all.Failed, (std::vector<std::string>{"GROUPS", "VERSIONS"}));
  EXPECT_EQ(all.Failed, one.Failed);
  EXPECT_EQ(all.Damaged, one.Damaged);
  EXPECT_EQ(all.Reasons, one.Reasons);
  EXPECT_EQ(allLog, oneLog);
  EXPECT_EQ(all.Summary(), one.Summary());
}

// The fleet window's run without Qt: a worker lists and checks the fleet, its per-node callback copies the
// node and posts the copy to the UI thread, which applies steps in order and may cancel the run meanwhile.
// Each checked node reaches the UI thread once, as the final report has it, and the done count only grows.
TEST_F(FleetConcurrency, HandOffGivesEachCheckedNodeOnceAndFinal) {
  sim::TFleetSpec spec;
  spec.Nodes = 24;
  for (const auto kind : sim::FleetPlantKinds()) spec.Plants.push_back({kind, {}});
  StartFleet(spec);

  for (const int cancelAfter : {0, 3}) {
    SCOPED_TRACE("cancel after " + std::to_string(cancelAfter) + " nodes (0: never)");
    FCancel = false;
    TUiQueue ui;
    bool finished = false;
    std::size_t listed = 0;
    std::map<int, TFleetNode> shown;
    int lastDone = 0;
    TFleetReport result;
    std::vector<std::string> faults;

    std::thread worker([&] {
      TFleetReport report = ListFleet(FClient, {FSim->URL()}, &FCancel);
      ui.Post([&, count = report.Nodes.size()] { listed = count; });
      TFleetOptions options;
      options.Parallel = 6;
      options.ParallelReads = 2;
      options.Cancel = &FCancel;
      options.OnNodeChecked = [&](int index, int done) {
        ui.Post([&, index, node = report.Nodes[static_cast<std::size_t>(index)], done] {
          if (!shown.emplace(index, node).second) faults.push_back("node " + node.Name + " shown twice");
          if (done != lastDone + 1)
            faults.push_back("done " + std::to_string(done) + " after " + std::to_string(lastDone));
          lastDone = done;
          if (cancelAfter != 0 && done == cancelAfter) FCancel = true;
        });
      };
      CheckFleetNodes(FClient, report, options);
      ui.Post([&, report = std::move(report)] {
        result = report;
        finished = true;
      });
    });
    ui.RunUntil(finished);
    worker.join();

    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_EQ(listed, 24u);
    ASSERT_EQ(result.Nodes.size(), listed);
    EXPECT_EQ(lastDone, static_cast<int>(shown.size()));
    EXPECT_EQ(result.CheckedCount(), static_cast<int>(shown.size()));
    for (std::size_t i = 0; i < result.Nodes.size(); ++i) {
      const auto it = shown.find(static_cast<int>(i));
      if (it == shown.end()) {
        EXPECT_FALSE(result.Nodes[i].Checked) << result.Nodes[i].Name << " checked but never shown";
      } else {
        EXPECT_EQ(Facts(it->second), Facts(result.Nodes[i]));
      }
    }
    if (cancelAfter == 0) {
      EXPECT_FALSE(result.Cancelled);
      EXPECT_EQ(result.CheckedCount(), 24);
      std::set<TFleetFindingKind> kinds;
      for (const auto& f : result.Findings) kinds.insert(f.Kind);
      EXPECT_EQ(kinds.size(), 5u) << "every planted fault is found across nodes";
    } else {
      EXPECT_TRUE(result.Cancelled);
      EXPECT_GE(result.CheckedCount(), cancelAfter);
      EXPECT_LT(result.CheckedCount(), 24);
    }
  }
}

}  // namespace
}  // namespace qel
