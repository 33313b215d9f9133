#include "app/InstallationPlan.h"

#include <functional>
#include <set>
#include <string_view>

#include "pack/PackNaming.h"
#include "text/PatternMatch.h"

namespace cg {

namespace {

// A listed name goes into a target path only when it is one plain name: on Linux a
// name may hold "\", which paths read as a separator.
bool IsPlainName(const Text& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == Text::npos;
}

using Takes = std::function<bool(const Text& name)>;

class Planner {
  public:
    explicit Planner(const std::vector<DirectoryEntry>& entries) : entries_(entries) {}

    void MakeDirectory(const Text& directory) {
        InstallStep step;
        step.action = InstallStep::Action::MakeDirectory;
        step.directory = directory;
        plan_.steps.push_back(std::move(step));
    }

    void Yield() {
        InstallStep step;
        step.action = InstallStep::Action::Yield;
        plan_.steps.push_back(std::move(step));
    }

    // Every pack entry the kind takes, in list order, into the directory; under the
    // given name when the kind has one, else under its own.
    void CopyEach(const Text& directory, bool counted, const Takes& takes,
                  const Text& fixedName = {}) {
        for (const DirectoryEntry& entry : entries_) {
            if (entry.kind == EntryKind::Directory || !takes(entry.name)) {
                continue;
            }
            if (entry.kind != EntryKind::File) {
                // Nothing to copy, so nothing counted.
                plan_.refused.push_back({entry.name, entry.kind == EntryKind::LinkOutside
                                                         ? "it links outside the pack"
                                                         : "it is not a regular file"});
                continue;
            }
            InstallStep copy;
            copy.action = InstallStep::Action::Copy;
            copy.directory = directory;
            copy.source = entry.name;
            copy.size = entry.size;
            copy.target = fixedName.empty() ? entry.name : fixedName;
            copy.counted = counted;
            // The game's disk takes names without regard to case, for every letter: two
            // copies to one target would race, side by side.
            if (!IsPlainName(entry.name)) {
                copy.skipReason = "its name cannot be used as a file name here";
            } else if (!targets_.insert(FoldCase(directory + "\\" + copy.target)).second) {
                copy.skipReason = "another pack file has the same name in other case";
            }
            plan_.steps.push_back(std::move(copy));
        }
    }

    InstallationPlan Take() { return std::move(plan_); }

  private:
    const std::vector<DirectoryEntry>& entries_;
    InstallationPlan plan_;
    std::set<Text> targets_;
};

Takes Named(const Text& fileName) {
    return [fileName](const Text& name) { return EqualsNoCase(name, fileName); };
}

Takes Matching(const Text& pattern) {
    return [pattern](const Text& name) { return MatchesPattern(name, pattern); };
}

}  // namespace

Text TargetOf(const InstallStep& step) {
    return step.directory + "\\" + step.target;
}

InstallationPlan PlanInstallation(const std::vector<DirectoryEntry>& packEntries, int groupNumber,
                                  const Text& gameDir) {
    Planner planner(packEntries);
    const Text data = DataDirectory(gameDir);
    planner.MakeDirectory(data);
    const Text opponentFile = OpponentFileName(groupNumber);
    planner.CopyEach(data, false, Named(opponentFile), opponentFile);
    planner.CopyEach(data, false, Matching(Text(kAddInfoPattern)));

    for (int player = FirstPlayerOf(groupNumber); player <= LastPlayerOf(groupNumber); ++player) {
        planner.MakeDirectory(PlayerDirectory(gameDir, player));
        const Text place = PlaceDirectory(gameDir, player);
        planner.MakeDirectory(place);
        planner.CopyEach(place, false, Named(PlaceFileName(player)), PlaceFileName(player));
        planner.Yield();

        const Text talk = TalkDirectory(gameDir, player);
        planner.MakeDirectory(talk);
        const Text talkPattern = TalkFilePattern(player);
        planner.CopyEach(talk, true, [&](const Text& name) {
            return MatchesPattern(name, talkPattern) && IsTalkFileOf(name, player);
        });
        const Text pictures = PictureDirectory(gameDir, player);
        planner.MakeDirectory(pictures);
        planner.CopyEach(pictures, true, Matching(PlayerPicturePattern(player)));
        const Text voices = VoiceDirectory(gameDir, player);
        planner.MakeDirectory(voices);
        planner.CopyEach(voices, true, Matching(PlayerVoicePattern(player)));
    }

    // The game's own wave directory is never made here.
    planner.CopyEach(WaveDirectory(gameDir), true, [](const Text& name) {
        return MatchesPattern(name, kWavePattern) && IsSharedWave(name);
    });
    return planner.Take();
}

std::vector<Text> TargetDirectoriesOfEveryGroup(const Text& gameDir) {
    std::vector<Text> directories = {DataDirectory(gameDir), WaveDirectory(gameDir)};
    for (int player = FirstPlayerOfAnyGroup(); player <= LastPlayerOfAnyGroup(); ++player) {
        for (const Text& directory :
             {PlayerDirectory(gameDir, player), PlaceDirectory(gameDir, player),
              TalkDirectory(gameDir, player), PictureDirectory(gameDir, player),
              VoiceDirectory(gameDir, player)}) {
            directories.push_back(directory);
        }
    }
    return directories;
}

}  // namespace cg
