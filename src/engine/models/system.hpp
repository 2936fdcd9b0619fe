/*
 * Describes as plain structs what the engine tells about itself, each JSON struct followed by a
 * record description that names the members to read and write. The replies nest: small parts such
 * as Commit or PeerNode come first, because the record that holds them in an optional needs their
 * complete type. The version and information records leave an absent member out when written,
 * while the disk usage records write it as null. PingInfo stands apart: it has no record
 * description, since its values come from headers. The codecs of SystemInfo and DiskUsage, the two
 * roots, are declared extern at the end and compiled in system_codec.cpp.
 */
#pragma once
// Typed records of the engine API for the engine itself: what the ping and
// the version tell, the engine information (GET /info) and the disk usage
// (GET /system/df).
#include "engine/models/common.hpp"
#include "engine/models/volumes.hpp"

namespace engine {

// What GET /_ping tells in its reply headers.
struct PingInfo {
  // A plain string, so a header that was not sent and one sent empty both end up as "".
  std::string api_version;      // API-Version
  std::string os_type;          // OSType
  // The initializer is needed: the strings start out empty by themselves, but a bool without one
  // would hold an indeterminate value.
  bool experimental = false;    // Docker-Experimental
  std::string builder_version;  // Builder-Version
};

struct PlatformInfo {
  std::optional<std::string> Name;
};
// With Name unset this writes {} and not {"Name":null}.
TW_JSON_RECORD_SKIP_ABSENT(PlatformInfo, (Name))

struct ComponentVersion {
  std::optional<std::string> Name;
  std::optional<std::string> Version;
  // Kept as raw Json because a TextMap could hold only text values, and a detail may be a number,
  // a list or an object.
  std::optional<Json> Details;  // a map of texts to any JSON value
};
TW_JSON_RECORD_SKIP_ABSENT(ComponentVersion, (Name), (Version), (Details))

// The reply of GET /version.
struct VersionInfo {
  std::optional<PlatformInfo> Platform;
  // An absent list and an empty one stay apart: nullopt is left out on writing, an empty vector is
  // a value and is written.
  std::optional<std::vector<ComponentVersion>> Components;
  std::optional<std::string> Version;
  // The key is spelled "Api" here and "API" in MinAPIVersion; member names are the JSON keys, so
  // evening out the case would lose the value.
  std::optional<std::string> ApiVersion;
  std::optional<std::string> MinAPIVersion;
  std::optional<std::string> GitCommit;
  std::optional<std::string> GoVersion;
  std::optional<std::string> Os;
  std::optional<std::string> Arch;
  std::optional<std::string> KernelVersion;
  std::optional<bool> Experimental;
  std::optional<std::string> BuildTime;
};
// A member added to the struct needs an entry here as well, since this list is what gives it a
// JSON key.
TW_JSON_RECORD_SKIP_ABSENT(VersionInfo, (Platform), (Components), (Version), (ApiVersion), (MinAPIVersion), (GitCommit),
               (GoVersion), (Os), (Arch), (KernelVersion), (Experimental), (BuildTime))

// --- engine information (GET /info) --------------------------------------------------

struct PluginsInfo {
  Texts Volume;
  Texts Network;
  Texts Authorization;
  Texts Log;
};
TW_JSON_RECORD_SKIP_ABSENT(PluginsInfo, (Volume), (Network), (Authorization), (Log))

struct IndexInfo {
  Text Name;
  Texts Mirrors;
  // Three states: true, false, and not reported. Test has_value() before reading it as a plain no.
  Flag Secure;
  Flag Official;
};
TW_JSON_RECORD_SKIP_ABSENT(IndexInfo, (Name), (Mirrors), (Secure), (Official))

struct RegistryServiceConfig {
  Texts AllowNondistributableArtifactsCIDRs;
  Texts AllowNondistributableArtifactsHostnames;
  Texts InsecureRegistryCIDRs;
  // Keyed by registry name; std::map sorts the keys, so the order in the engine's reply is not
  // kept.
  Opt<std::map<std::string, IndexInfo>> IndexConfigs;
  Texts Mirrors;
};
TW_JSON_RECORD_SKIP_ABSENT(RegistryServiceConfig, (AllowNondistributableArtifactsCIDRs),
                           (AllowNondistributableArtifactsHostnames), (InsecureRegistryCIDRs), (IndexConfigs),
                           (Mirrors))

struct NamedResourceSpec {
  Text Kind;
  Text Value;
};
TW_JSON_RECORD_SKIP_ABSENT(NamedResourceSpec, (Kind), (Value))

struct DiscreteResourceSpec {
  Text Kind;
  // An integer here, text in NamedResourceSpec; this difference is why the two kinds have separate
  // records.
  Int Value;
};
TW_JSON_RECORD_SKIP_ABSENT(DiscreteResourceSpec, (Kind), (Value))

struct GenericResource {
  // The engine:: prefix is needed because the member has the name of its type; unqualified, the
  // name would change meaning inside the struct.
  Opt<engine::NamedResourceSpec> NamedResourceSpec;
  Opt<engine::DiscreteResourceSpec> DiscreteResourceSpec;
};
TW_JSON_RECORD_SKIP_ABSENT(GenericResource, (NamedResourceSpec), (DiscreteResourceSpec))

struct RuntimeInfo {
  // These three keys start in lower case, unlike the other records of this header, and must stay
  // so to match the JSON.
  Text path;
  Texts runtimeArgs;
  TextMap status;
};
TW_JSON_RECORD_SKIP_ABSENT(RuntimeInfo, (path), (runtimeArgs), (status))

struct PeerNode {
  Text NodeID;
  Text Addr;
};
TW_JSON_RECORD_SKIP_ABSENT(PeerNode, (NodeID), (Addr))

struct SwarmInfo {
  Text NodeID;
  Text NodeAddr;
  Text LocalNodeState;
  Flag ControlAvailable;
  Text Error;
  Opt<std::vector<PeerNode>> RemoteManagers;
  Int Nodes;
  Int Managers;
  // The swarm settings, passed on as the engine reports them.
  Opt<Json> Cluster;
};
TW_JSON_RECORD_SKIP_ABSENT(SwarmInfo, (NodeID), (NodeAddr), (LocalNodeState), (ControlAvailable), (Error),
                           (RemoteManagers), (Nodes), (Managers), (Cluster))

struct Commit {
  // Shared by the three component commits of SystemInfo: containerd, runc and init.
  Text ID;
  Text Expected;
};
TW_JSON_RECORD_SKIP_ABSENT(Commit, (ID), (Expected))

struct AddressPool {
  Text Base;
  // A prefix length, not a number of addresses: a /16 Base with Size 24 is cut into 2^(24-16) =
  // 256 networks.
  Int Size;
};
TW_JSON_RECORD_SKIP_ABSENT(AddressPool, (Base), (Size))

struct ContainerdNamespaces {
  Text Containers;
  Text Plugins;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerdNamespaces, (Containers), (Plugins))

struct ContainerdInfo {
  Text Address;
  Opt<ContainerdNamespaces> Namespaces;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerdInfo, (Address), (Namespaces))

struct SystemInfo {
  Text ID;
  Int Containers;
  Int ContainersRunning;
  Int ContainersPaused;
  Int ContainersStopped;
  Int Images;
  Text Driver;
  // Rows of label and value. Vectors keep the engine's order and repeated labels, which a map
  // would lose; the type does not fix the row length, so check it before indexing.
  Opt<std::vector<std::vector<std::string>>> DriverStatus;
  Text DockerRootDir;
  Opt<PluginsInfo> Plugins;
  Flag MemoryLimit;
  Flag SwapLimit;
  Flag KernelMemoryTCP;
  Flag CpuCfsPeriod;
  Flag CpuCfsQuota;
  Flag CPUShares;
  Flag CPUSet;
  Flag PidsLimit;
  Flag OomKillDisable;
  Flag IPv4Forwarding;
  Flag BridgeNfIptables;
  Flag BridgeNfIp6tables;
  Flag Debug;
  Int NFd;
  Int NGoroutines;
  Text SystemTime;
  Text LoggingDriver;
  Text CgroupDriver;
  Text CgroupVersion;
  Int NEventsListener;
  Text KernelVersion;
  Text OperatingSystem;
  Text OSVersion;
  Text OSType;
  Text Architecture;
  Int NCPU;
  // In bytes, which is why 64 bits are needed: 8 GiB is 8589934592, beyond a 32-bit integer.
  Int MemTotal;
  Text IndexServerAddress;
  Opt<RegistryServiceConfig> RegistryConfig;
  Opt<std::vector<GenericResource>> GenericResources;
  Text HttpProxy;
  Text HttpsProxy;
  Text NoProxy;
  Text Name;
  // A list of "key=value" texts, not a map as the labels of volumes and networks are.
  Texts Labels;
  Flag ExperimentalBuild;
  Text ServerVersion;
  Opt<std::map<std::string, RuntimeInfo>> Runtimes;
  // Names one of the keys of Runtimes.
  Text DefaultRuntime;
  Opt<SwarmInfo> Swarm;
  Flag LiveRestoreEnabled;
  Text Isolation;
  Text InitBinary;
  Opt<Commit> ContainerdCommit;
  Opt<Commit> RuncCommit;
  Opt<Commit> InitCommit;
  Texts SecurityOptions;
  Text ProductLicense;
  Opt<std::vector<AddressPool>> DefaultAddressPools;
  Texts Warnings;
  Texts CDISpecDirs;
  Opt<ContainerdInfo> Containerd;
};
// Holds 62 names, and the record macro takes at most 64. A third new member would mean splitting
// the record in two and merging the parts.
TW_JSON_RECORD_SKIP_ABSENT(SystemInfo, (ID), (Containers), (ContainersRunning), (ContainersPaused),
                           (ContainersStopped), (Images), (Driver), (DriverStatus), (DockerRootDir), (Plugins),
                           (MemoryLimit), (SwapLimit), (KernelMemoryTCP), (CpuCfsPeriod), (CpuCfsQuota), (CPUShares),
                           (CPUSet), (PidsLimit), (OomKillDisable), (IPv4Forwarding), (BridgeNfIptables),
                           (BridgeNfIp6tables), (Debug), (NFd), (NGoroutines), (SystemTime), (LoggingDriver),
                           (CgroupDriver), (CgroupVersion), (NEventsListener), (KernelVersion), (OperatingSystem),
                           (OSVersion), (OSType), (Architecture), (NCPU), (MemTotal), (IndexServerAddress),
                           (RegistryConfig), (GenericResources), (HttpProxy), (HttpsProxy), (NoProxy), (Name),
                           (Labels), (ExperimentalBuild), (ServerVersion), (Runtimes), (DefaultRuntime), (Swarm),
                           (LiveRestoreEnabled), (Isolation), (InitBinary), (ContainerdCommit), (RuncCommit),
                           (InitCommit), (SecurityOptions), (ProductLicense), (DefaultAddressPools), (Warnings),
                           (CDISpecDirs), (Containerd))

// --- disk usage (GET /system/df), as far as the disk usage summary reads it ------------

struct DiskUsageImage {
  Text Id;
  Texts RepoTags;
  // Includes layers shared with other images, so adding up Size counts those layers more than
  // once; SharedSize tells how much of it is shared.
  Int Size;
  Int SharedSize;
  Int Containers;
};
TW_JSON_RECORD(DiskUsageImage, (Id), (RepoTags), (Size), (SharedSize), (Containers))

struct DiskUsageContainer {
  Text Id;
  Texts Names;
  Text Image;
  // The container's writable layer alone; SizeRootFs also includes the image below it, so adding
  // that to the image sizes would count the image twice.
  Int SizeRw;
  Int SizeRootFs;
  Text State;
};
TW_JSON_RECORD(DiskUsageContainer, (Id), (Names), (Image), (SizeRw), (SizeRootFs), (State))

struct BuildCacheRecord {
  // Spelled "ID" here but "Id" in the image and container records, following the JSON keys.
  Text ID;
  Text Type;
  Int Size;
  Flag InUse;
  Flag Shared;
  Text CreatedAt;
};
TW_JSON_RECORD(BuildCacheRecord, (ID), (Type), (Size), (InUse), (Shared), (CreatedAt))

struct DiskUsage {
  // Each of the four lists can be null, so a summary has to take an unset list as empty before it
  // loops.
  Opt<std::vector<DiskUsageImage>> Images;
  Opt<std::vector<DiskUsageContainer>> Containers;
  // Uses the short VolumeRecord of volumes.hpp, not Volume, so mount point, labels and options are
  // dropped on reading.
  Opt<std::vector<VolumeRecord>> Volumes;
  Opt<std::vector<BuildCacheRecord>> BuildCache;
};
// The describing macro without SKIP_ABSENT: an unset list is written as null and the key stays.
TW_JSON_RECORD(DiskUsage, (Images), (Containers), (Volumes), (BuildCache))

}  // namespace engine

// Read and written in many files: compiled once, in engine/models/system_codec.cpp.
TW_JSON_EXTERN(engine::SystemInfo)
TW_JSON_EXTERN(engine::DiskUsage)
