// The JSON store of the tracked-app library, bulk feed-list parsing and app-name inference.
#pragma once

#include "CastwardenKit/support/URL.h"
#include "CastwardenKit/TrackedApp.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit::FeedStore {

// The store's location as a file URL (use `.path()` for the file-system path):
// $XDG_DATA_HOME/Castwarden/feeds.json when XDG_DATA_HOME is set and absolute, else
// $HOME/.local/share/Castwarden/feeds.json (~/Library/Application Support/Castwarden/feeds.json on
// macOS). The separate command-line tool reads the same file. Creates nothing on disk.
URL defaultFileURL();

// The library stored at `url`, in file order. Never throws and never returns an empty list: a missing,
// unreadable, undecodable or empty store gives the famous-feeds catalogue. A store file that exists,
// is not empty and cannot be decoded, or a folder in the store's place, is first renamed to
// "feeds.json.corrupt-YYYYMMDD-HHMMSS" (local time) in the same folder, so the next save neither
// destroys it nor fails on it. Behind a symbolic link, the file the link leads to is copied under that
// name beside it instead, and the link and the file stay for the next save.
std::vector<TrackedApp> load(const URL& url);
struct LoadResult {
    std::vector<TrackedApp> apps;
    // Where this load kept an unusable store aside; none when nothing was moved.
    std::optional<std::string> keptAsidePath;
};
// `load`, also saying where the unusable store went, so that the user can be told.
LoadResult loadReporting(const URL& url);
// The same library as `load`, for readers that must leave the store untouched (the automation
// actions): an unusable store also gives the catalogue, but stays where it is.
std::vector<TrackedApp> read(const URL& url);

// The library in the store as it stands now, for a writer that must take in what another one saved
// since it last looked. `apps` is none when no usable library is there (missing, empty or unusable
// file); an empty list is a library. An unusable store is kept aside as `load` does, unless
// `keepUnusableAside` is false.
struct StoredLibrary {
    std::optional<std::vector<TrackedApp>> apps;
    std::optional<std::string> keptAsidePath;
};
StoredLibrary readStored(const URL& url, bool keepUnusableAside = true);

// Keeps the store's current content under "feeds.json.conflict-YYYYMMDD-HHMMSS" (local time) beside
// it, for a save about to replace another writer's changes; returns where, none when it could not.
std::optional<std::string> keepCopyAside(const URL& url);

// Removes the temporary files that saves of this store which never finished left beside it
// (".feeds.json.tmp-" and eight hexadecimal digits): only this user's regular files last modified
// before `before`, so a save running in another program right now keeps its file. Returns the
// paths removed. Never throws.
std::vector<std::string> removeInterruptedSaves(const URL& url, std::filesystem::file_time_type before);

// Writes the whole library to `url`, creating missing folders. The file is replaced atomically
// (temporary file in the same folder, fsync, rename), so readers see the old or the new file, never a
// part; on failure the old file is intact and std::system_error or std::filesystem::filesystem_error
// is thrown. A store that is a symbolic link stays one: the file it leads to is replaced, in that
// file's folder; a link that leads to nothing is an error naming both.
void save(const std::vector<TrackedApp>& apps, const URL& url);

// What a merging save left behind.
struct MergedSave {
    // The library now in the store: ours, with what other programs saved meanwhile taken in.
    std::vector<TrackedApp> apps;
    // Where the versions of other programs that changed the same apps as ours were kept, beside the store.
    std::vector<std::string> conflictCopies;
    // Where an unusable store was kept aside; none when nothing was.
    std::optional<std::string> keptAsidePath;
};

// A seam for tests of racing writers. `beforeReplace` runs in every round (1 first) at the worst
// moment for another save to land: after the library is written to its temporary file and the store
// last looked at, just before the exchange (without an exchange, just before that last look);
// `afterExchange` runs in the instant the exchanged file is the store, before the file displaced is
// looked at; `withoutExchange` saves as on a file system that cannot exchange two names.
struct SaveTestSeam {
    std::function<void(int attempt)> beforeReplace;
    std::function<void(int attempt)> afterExchange;
    bool withoutExchange = false;
};

// Saves `ours`, an edit of `base` (the library as the caller last read or wrote it), without losing
// anything another program saved meanwhile, even while this save runs: what the store holds is merged
// in (LibraryMerge), and the new file takes the store's place by an exchange of the two names, after
// which the file displaced is checked to be the one merged; if another save got in first, it is put
// back at once, merged too, and the exchange repeated, a bounded number of times. Where both changed
// the same apps the other version is kept beside the store. Throws as `save` does, and when other
// saves keep overtaking this one (versions only this save held are then kept aside and named).
MergedSave saveMerging(const std::vector<TrackedApp>& base, const std::vector<TrackedApp>& ours,
                       const URL& url, const SaveTestSeam& seam = {});

// One new entry (fresh random id) per usable line of a pasted list: "Name | URL", "• Name: URL",
// a bare URL, ... Blank lines, "#" comments and lines without an http(s) URL with a host are skipped.
// Never throws.
std::vector<TrackedApp> parseBulkInput(std::string_view text, FeedCategory category,
                                       const std::string& company);

// A readable display name made from a feed URL's file name, folder or host; at worst "App Feed".
std::string inferAppName(const URL& url);

} // namespace CastwardenKit::FeedStore
