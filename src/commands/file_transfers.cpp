/*
 * Moves files and folders between the local machine and a container by exchanging tar archives
 * with the engine, one coroutine for each command registered at the end. Single-file downloads,
 * and the look-up before bytes are saved, go through one routine that reads an archive's first
 * entry and repeats the request while that entry is a symbolic link. Callbacks run while an
 * archive is being read or packed, so what they share with the awaiting coroutine is held by
 * shared pointers and looked at only after the await. Archive and local file failures become
 * IoError results, while engine errors leave the coroutines as exceptions.
 */
#include "commands/file_transfers.hpp"

#include "engine/api/archive.hpp"
#include "engine/client.hpp"
#include "engine/error.hpp"
#include "platform/chosen_files.hpp"
#include "services/archive_transfer.hpp"
#include "services/container_path.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace commands {

namespace {

namespace fs = std::filesystem;
using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using services::ArchiveError;
using services::TarEntry;
using services::TarHeader;

// The same log name as in files.cpp, so transfers and the listing and deleting of files show up
// together in the log.
constexpr std::string_view kFileTransfersLog = "tarnowick_lib::commands::files";
using Wants = std::function<bool(const TarHeader&)>;
using Content = std::function<void(std::string_view)>;

// Links are followed this many times before the path counts as a loop.
constexpr int kMaxLinks = 16;

// Every ArchiveError that ends a command goes through here, so the caller receives a result and
// not an exception.
AppError io_error(const std::exception& e) { return AppError::io_error(dispatch::WrappedError::of(e)); }

// The names serve log text only. There is no default case, which lets the compiler warn about a
// newly added kind; the return after the switch covers a value outside the enumerators.
std::string_view kind_name(engine::ErrorKind k) {
  switch (k) {
    case engine::ErrorKind::endpoint: return "Endpoint";
    case engine::ErrorKind::connect: return "Connect";
    case engine::ErrorKind::timeout: return "Timeout";
    case engine::ErrorKind::status: return "Status";
    case engine::ErrorKind::protocol: return "Protocol";
    case engine::ErrorKind::stream: return "Stream";
    case engine::ErrorKind::cancelled: return "Cancelled";
    case engine::ErrorKind::file: return "File";
  }
  return "Unknown";
}

// The error's kind and fields, as the failure lines of transfers show it.
std::string debug_of(const engine::EngineError& e) {
  // Only a status error has an HTTP code and the engine's own message to show; the other kinds are
  // written as their name and what(). The {:?} format quotes and escapes the text, so a line feed
  // in a message cannot break the log line.
  if (e.kind() == engine::ErrorKind::status)
    return fmt::format("DockerResponseServerError {{ status_code: {}, message: {:?} }}", e.status_code(), e.engine_message());
  return fmt::format("{} {{ message: {:?} }}", kind_name(e.kind()), std::string(e.what()));
}

// --- reading archives from the container ----------------------------------------------------

// The first entry of the archive of `path`, a file's content going to `content`
// (on the blocking pool) when `wants` says so for its header. Nothing for an
// archive without entries.
struct FirstEntry {
  // Empty when the archive held no entry at all, which callers must check before they use it.
  std::optional<TarHeader> header;
  // Counts the raw archive pieces as they are pulled, tar headers and padding included, so it
  // differs from the size of the file.
  std::uint64_t archive_bytes = 0;
};

awaitable<FirstEntry> first_entry(engine::Client& client, std::string container, std::string path, Wants wants,
                                  Content content) {
  // Shared with the work closure below, which fills it in while this coroutine is suspended.
  auto result = std::make_shared<FirstEntry>();
  std::shared_ptr<engine::ReplyStream> body;
  try {
    body = co_await engine::api::get_archive(client, std::move(container), std::move(path));
    std::function<void(const services::TarSource&)> work = [result, wants = std::move(wants),
                                                            content = std::move(content)](const services::TarSource& source) {
      // Wraps the source so that each piece is counted on its way to the tar reader. The empty
      // optional that ends the stream is passed on uncounted.
      services::TarSource counted = [&]() {
        auto piece = source();
        if (piece) result->archive_bytes += piece->size();
        return piece;
      };
      result->header = services::read_first_entry(counted, wants, content);
    };
    // The result may be read only after this await, when the closure is done with it.
    co_await services::read_archive(body, std::move(work));
  } catch (const engine::EngineError& e) {
    // Logged here because only engine errors pass this handler; an ArchiveError goes by it to the
    // command, which turns it into a result.
    logging::error(kFileTransfersLog, "Error reading chunk: {}", debug_of(e));
    throw;
  }
  co_return std::move(*result);
}

// The first entry of `path` with links followed to what they lead to; `path`
// becomes the path that was read last.
awaitable<FirstEntry> followed_entry(engine::Client& client, std::string container, std::string& path, Wants wants,
                                     Content content) {
  // Hop 0 reads the path as given, so up to 17 archives are requested. With 16 links in a row,
  // hops 0 to 15 each follow one and hop 16 returns the target; a 17th link is met at hop 16 and
  // throws.
  for (int hop = 0;; ++hop) {
    // A link's header never asks for content: only its target is wanted.
    auto entry = co_await first_entry(client, container, path, wants, content);
    // An archive without entries ends the walk too, and its empty header goes back to the caller.
    if (!entry.header || entry.header->kind != TarHeader::Kind::symlink) co_return entry;
    if (hop == kMaxLinks) throw ArchiveError(fmt::format("Cannot read {}: too many levels of symbolic links", path));
    // Written through the reference before the next request, so the caller sees the new path even
    // when that request throws. upload_bytes depends on this.
    path = services::link_destination(path, entry.header->link_target);
  }
}

void log_entry_found(const FirstEntry& entry) {
  logging::info(kFileTransfersLog, "Downloaded tar data size: {} bytes", entry.archive_bytes);
  if (!entry.header) logging::warn(kFileTransfersLog, "No files found in tar archive");
}

// Collects the whole content in memory and returns it with the entry's mode. Content is gathered
// for regular files only.
awaitable<Result<FileDownload>> download_from(engine::Client& client, std::string container, std::string path) {
  logging::info(kFileTransfersLog, "Downloading from container: {} path: {}", container, path);
  // The callbacks are copied for each hop; through the shared pointer all copies append to the
  // same buffer.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  Wants wants = [](const TarHeader& h) { return h.kind == TarHeader::Kind::file; };
  Content content = [bytes](std::string_view piece) { bytes->insert(bytes->end(), piece.begin(), piece.end()); };
  try {
    auto entry = co_await followed_entry(client, std::move(container), path, wants, content);
    log_entry_found(entry);
    // The defaults stand for an archive without entries: no data and mode 0644.
    if (!entry.header) co_return FileDownload{};
    logging::info(kFileTransfersLog, "Found entry in tar: {}", entry.header->name);
    logging::info(kFileTransfersLog, "File mode: {:o}", entry.header->mode);
    logging::info(kFileTransfersLog, "Extracted file size: {} bytes", bytes->size());
    co_return FileDownload{std::move(*bytes), entry.header->mode};
  } catch (const ArchiveError& e) {
    logging::error(kFileTransfersLog, "Error reading tar entries: {}", e.what());
    co_return io_error(e);
  }
}

awaitable<Result<void>> download_file(engine::Client& client, std::string container, std::string path, std::string dest) {
  logging::info(kFileTransfersLog, "Downloading file from container: {} path: {} to: {}", container, path, dest);
  // Looks at the local target on the blocking pool before the engine is asked, so an unusable
  // destination costs no transfer.
  auto look = [dest] { return platform::save_target_problem(dest); };
  if (auto problem = co_await runtime::run_blocking(std::move(look)))
    co_return AppError::io_error(dispatch::WrappedError(fmt::format("Cannot write {}: {}", dest, *problem)));
  // The local file is made only once the entry proves to be a file, so a
  // missing path, a folder or a broken reply leave nothing behind.
  auto out = std::make_shared<std::ofstream>();
  // Set by the header callback and read after the transfer, because the callback can only answer
  // yes or no to the content.
  auto folder = std::make_shared<bool>(false);
  Wants wants = [out, folder, dest](const TarHeader& h) {
    if (h.kind == TarHeader::Kind::directory) {
      *folder = true;
      return false;
    }
    if (h.kind != TarHeader::Kind::file) return false;
    // Opened on the header and not on the first piece of content, so the local file does not
    // depend on any content arriving. An existing file is emptied at this point.
    out->open(dest, std::ios::binary | std::ios::trunc);
    if (!*out) throw ArchiveError(fmt::format("Cannot write {}: {}", dest, std::strerror(errno)));
    return true;
  };
  Content content = [out, dest](std::string_view piece) {
    out->write(piece.data(), static_cast<std::streamsize>(piece.size()));
    // An ofstream does not throw by default, so the state is checked after each piece and the
    // transfer ends at the first failed write, such as on a full disk.
    if (!*out) throw ArchiveError(fmt::format("Cannot write {}: {}", dest, std::strerror(errno)));
  };
  try {
    auto entry = co_await followed_entry(client, std::move(container), path, wants, content);
    log_entry_found(entry);
    if (*folder) throw ArchiveError(fmt::format("Cannot download {} as a file: it is a folder", path));
    if (out->is_open()) {
      // Closing flushes what the stream still buffers, so a write error may show up only here.
      // Without the check after it, a truncated file would count as a success.
      out->close();
      if (!*out) throw ArchiveError(fmt::format("Cannot write {}: {}", dest, std::strerror(errno)));
    }
    co_return Result<void>{};
  } catch (const ArchiveError& e) {
    logging::error(kFileTransfersLog, "Error reading tar entry: {}", e.what());
    co_return io_error(e);
  }
}

// Unlike the file download, this asks for the path once and does not follow a link at the path
// itself; the whole archive goes to unpack_tar.
awaitable<Result<void>> download_folder(engine::Client& client, std::string container, std::string path, std::string dest) {
  logging::info(kFileTransfersLog, "Downloading folder from container: {} path: {} to: {}", container, path, dest);
  // Runs before the engine is asked, so a destination that cannot be made fails without a request.
  // A folder that exists already is no error.
  auto make_dest = [dest] {
    if (auto problem = platform::save_folder_problem(dest))
      throw ArchiveError(fmt::format("Cannot create {}: {}", dest, *problem));
    std::error_code ec;
    // The error_code form keeps a filesystem_error from being thrown, which the ArchiveError
    // handler below would not catch.
    fs::create_directories(dest, ec);
    if (ec) throw ArchiveError(fmt::format("Cannot create {}: {}", dest, ec.message()));
  };
  try {
    co_await runtime::run_blocking(std::move(make_dest));
    std::shared_ptr<engine::ReplyStream> body;
    // The inner try exists only to log engine errors. Rethrown, they pass the outer handler, which
    // takes ArchiveError alone, and leave the coroutine.
    try {
      body = co_await engine::api::get_archive(client, std::move(container), std::move(path));
      std::function<void(const services::TarSource&)> work = [dest](const services::TarSource& source) {
        services::unpack_tar(source, dest);
      };
      co_await services::read_archive(body, std::move(work));
    } catch (const engine::EngineError& e) {
      logging::error(kFileTransfersLog, "Error reading chunk: {}", debug_of(e));
      throw;
    }
  } catch (const ArchiveError& e) {
    co_return io_error(e);
  }
  logging::info(kFileTransfersLog, "Extracted folder to: {}", dest);
  co_return Result<void>{};
}

// --- writing archives into the container ----------------------------------------------------

void log_packed(std::uint64_t bytes) { logging::info(kFileTransfersLog, "Created tar archive: {} bytes", bytes); }

awaitable<Result<void>> upload_file(engine::Client& client, std::string container, std::string container_path,
                                    std::string local) {
  logging::info(kFileTransfersLog, "Uploading file to container: {} local: {} -> container: {}", container, local, container_path);
  // Describes the local file on the blocking pool first, so one that is refused there fails before
  // anything is packed or sent.
  auto check = [local] { return services::file_entry(local, services::entry_name_of(local, "file")); };
  try {
    TarEntry entry = co_await runtime::run_blocking(std::move(check));
    std::function<void(services::TarWriter&)> pack = [entry](services::TarWriter& w) { w.add(entry); };
    auto archive = co_await services::spool_archive(std::move(pack));
    log_packed(archive->size());
    // container_path is the folder the engine unpacks into; the file's name comes from the entry.
    // The archive object must live until this await ends, since the body is made from it.
    co_await engine::api::put_archive(client, std::move(container), std::move(container_path), services::archive_body(*archive));
  } catch (const ArchiveError& e) {
    co_return io_error(e);
  }
  logging::info(kFileTransfersLog, "Uploaded file successfully");
  co_return Result<void>{};
}

awaitable<Result<void>> upload_folder(engine::Client& client, std::string container, std::string container_path,
                                      std::string local) {
  logging::info(kFileTransfersLog, "Uploading folder to container: {} local: {} -> container: {}", container, local, container_path);
  // The whole folder is listed and checked first: one that cannot be read
  // fails before a byte reaches the container.
  auto walk = [local] { return services::folder_entries(local, services::entry_name_of(local, "folder"), services::FolderCopy::as_is); };
  try {
    // Held by a shared pointer, so copying the pack callback does not copy the list of a large
    // folder.
    auto entries = std::make_shared<std::vector<TarEntry>>(co_await runtime::run_blocking(std::move(walk)));
    std::function<void(services::TarWriter&)> pack = [entries](services::TarWriter& w) {
      for (const auto& e : *entries) w.add(e);
    };
    auto archive = co_await services::spool_archive(std::move(pack));
    log_packed(archive->size());
    co_await engine::api::put_archive(client, std::move(container), std::move(container_path), services::archive_body(*archive));
  } catch (const ArchiveError& e) {
    co_return io_error(e);
  }
  logging::info(kFileTransfersLog, "Uploaded folder successfully");
  co_return Result<void>{};
}

// Writes `data` as the whole content of the file at `path`. The file keeps its
// mode and owner (a saved script stays executable and its owner's), gets the
// time of the save, and a link is saved through to the file it leads to.
awaitable<Result<void>> upload_bytes(engine::Client& client, std::string container, std::string path,
                                     std::vector<std::uint8_t> data) {
  // The mode for a new file; an existing one replaces it with its own below.
  TarEntry entry{.mode = 0644};
  try {
    Wants none = [](const TarHeader&) { return false; };
    Content skip = [](std::string_view) {};
    // Only the header is wanted. The call also moves path to the end of a link chain, so what
    // follows writes the target and leaves the link in place. If the target is missing, path
    // already names it when the 404 arrives, and the file is made there.
    auto existing = co_await followed_entry(client, container, path, none, skip);
    if (existing.header) {
      if (existing.header->kind == TarHeader::Kind::directory)
        throw ArchiveError(fmt::format("Cannot write {}: it is a folder", path));
      // The engine applies what the entry says, so mode and owner must be copied or the save would
      // reset them.
      entry.mode = existing.header->mode;
      entry.uid = existing.header->uid;
      entry.gid = existing.header->gid;
    }
  } catch (const engine::EngineError& e) {
    // A file that does not exist yet is made with the defaults; anything else is the engine's answer.
    if (e.kind() != engine::ErrorKind::status || e.status_code() != 404) throw;
  } catch (const ArchiveError& e) {
    co_return io_error(e);
  }
  // The engine unpacks into a folder, so the path is split: the folder goes to put_archive and the
  // name into the entry. This must come after the links were followed.
  auto [folder, name] = services::split_container_path(path);
  entry.name = name;
  entry.mtime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string archive;
  try {
    // Packed in memory, without the temporary file of the other uploads, as the data is already
    // held there.
    services::TarWriter w([&](std::string_view bytes) {
      archive.append(bytes);
      return true;
    });
    w.add(entry, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // Writes the end of the archive, so it has to run before the string is moved into the body.
    w.finish();
  } catch (const ArchiveError& e) {
    co_return io_error(e);
  }
  engine::Body body = engine::RawBody{std::move(archive), "application/x-tar"};
  co_await engine::api::put_archive(client, std::move(container), std::move(folder), std::move(body));
  co_return Result<void>{};
}

}  // namespace

// Each handler's arguments match the listed names by position. Most are plain strings, so a
// swapped pair would still compile; keep the names, the lambda and the coroutine in the same
// order.
void register_file_transfer_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  using Text = std::string;

  table.add_task("upload_file_to_container", params<Text, Text, Text>("containerId", "containerPath", "localPath"),
                 [](AppState& app, Text container, Text container_path, Text local) {
                   return state::with_engine(app, upload_file, std::move(container), std::move(container_path),
                                             std::move(local));
                 });
  table.add_task("upload_folder_to_container", params<Text, Text, Text>("containerId", "containerPath", "localPath"),
                 [](AppState& app, Text container, Text container_path, Text local) {
                   return state::with_engine(app, upload_folder, std::move(container), std::move(container_path),
                                             std::move(local));
                 });
  // Here path names the file itself, whereas containerPath in the two uploads above is the folder
  // that receives the entry.
  table.add_task("upload_to_container", params<Text, Text, std::vector<std::uint8_t>>("containerId", "path", "data"),
                 [](AppState& app, Text container, Text path, std::vector<std::uint8_t> data) {
                   return state::with_engine(app, upload_bytes, std::move(container), std::move(path), std::move(data));
                 });
  table.add_task("download_from_container", params<Text, Text>("containerId", "path"),
                 [](AppState& app, Text container, Text path) {
                   return state::with_engine(app, download_from, std::move(container), std::move(path));
                 });
  table.add_task("download_file_to_local", params<Text, Text, Text>("containerId", "path", "destPath"),
                 [](AppState& app, Text container, Text path, Text dest) {
                   return state::with_engine(app, download_file, std::move(container), std::move(path), std::move(dest));
                 });
  table.add_task("download_folder_from_container", params<Text, Text, Text>("containerId", "path", "destPath"),
                 [](AppState& app, Text container, Text path, Text dest) {
                   return state::with_engine(app, download_folder, std::move(container), std::move(path), std::move(dest));
                 });
}

}  // namespace commands
