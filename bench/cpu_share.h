// For benchmarks of how much of a core a mode takes: after the ratios, the CPU time of each case
// against its real time ("cpu share NAME"), and that share against the share of the case named
// "Unpaced" with the same suffix after the first '_' ("cpu share NAME / unpaced").
#pragma once

#include "ratio_main.h"

#include <map>
#include <string>

namespace bench {

class ShareReporter : public RatioReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                run.real_accumulated_time > 0)
                shares_[run.run_name.function_name] =
                    run.cpu_accumulated_time / run.real_accumulated_time;
        for (const auto& [name, share] : shares_) {
            ratioValue("cpu share " + name, share);
            const std::size_t sizeAt = name.find('_');
            if (sizeAt == std::string::npos || name.rfind("Unpaced", 0) == 0)
                continue;
            const auto unpaced = shares_.find("Unpaced" + name.substr(sizeAt));
            if (unpaced != shares_.end() && unpaced->second > 0)
                ratioValue("cpu share " + name + " / unpaced", share / unpaced->second);
        }
    }

  private:
    std::map<std::string, double> shares_;
};

} // namespace bench
