/*
 * Maps the engine's JSON for containers to C++ structs: what a create request sends and what the
 * list, inspect, top and prune replies return. A plain record is a struct of optionals followed by
 * a macro listing its fields, and a new member reaches the JSON only when it is listed there too.
 * ContainerConfig and HostConfig serve both directions, since creation writes them and inspect
 * reads them. The records under TW_JSON_EXTERN at the end pair with TW_JSON_INSTANTIATE lines in
 * containers_codec.cpp, so the two lists must change together.
 */
#pragma once
// Typed records of the engine API for containers: configuration, host
// configuration, creation, the list, inspect and the process list.
#include "engine/models/common.hpp"
#include "engine/models/networks.hpp"

namespace engine {

// The port is a text here: host port 8080 is written as "8080". The list's Port record holds its
// ports as integers, so moving a value between the two needs a conversion.
struct PortBinding {
  Text HostIp;
  Text HostPort;
};
TW_JSON_RECORD_SKIP_ABSENT(PortBinding, (HostIp), (HostPort))

// "80/tcp" to its bindings; null for a port that is exposed but not published.
using PortMap = std::map<std::string, std::optional<std::vector<PortBinding>>>;

// --- container configuration ---------------------------------------------------

struct HealthConfig {
  // The first element selects the form: "CMD" runs the remaining elements directly, "CMD-SHELL"
  // passes the next one to a shell, and "NONE" switches off a check inherited from the image.
  Texts Test;
  // Durations are in nanoseconds, so 30 seconds is 30000000000. That exceeds 32 bits, and Int is
  // 64 bits wide.
  Int Interval;
  Int Timeout;
  Int Retries;
  Int StartPeriod;
  Int StartInterval;
};
TW_JSON_RECORD_SKIP_ABSENT(HealthConfig, (Test), (Interval), (Timeout), (Retries), (StartPeriod), (StartInterval))

using EmptyObjectMap = std::optional<std::map<std::string, EmptyObject>>;

// The container's own configuration (inspect `Config`).
struct ContainerConfig {
  Text Hostname;
  Text Domainname;
  Text User;
  // Unset and false differ in every Flag: an unset one is left out of the request and the engine
  // decides, while false is written.
  Flag AttachStdin;
  Flag AttachStdout;
  Flag AttachStderr;
  // A set spelled as a map: the port is the key and the value carries nothing, so exposing port 80
  // gives {"80/tcp": {}}. Volumes works the same way with container paths as keys.
  EmptyObjectMap ExposedPorts;
  Flag Tty;
  Flag OpenStdin;
  Flag StdinOnce;
  // Entries have the form KEY=value; a list rather than a map, so order and repeated keys survive
  // reading and writing.
  Texts Env;
  Texts Cmd;
  Opt<HealthConfig> Healthcheck;
  Flag ArgsEscaped;
  Text Image;
  EmptyObjectMap Volumes;
  Text WorkingDir;
  Texts Entrypoint;
  Flag NetworkDisabled;
  Text MacAddress;
  Texts OnBuild;
  TextMap Labels;
  Text StopSignal;
  // In seconds. Zero is a value and is written; only an unset member leaves the choice to the
  // engine.
  Int StopTimeout;
  Texts Shell;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerConfig, (Hostname), (Domainname), (User), (AttachStdin), (AttachStdout),
                           (AttachStderr), (ExposedPorts), (Tty), (OpenStdin), (StdinOnce), (Env), (Cmd),
                           (Healthcheck), (ArgsEscaped), (Image), (Volumes), (WorkingDir), (Entrypoint),
                           (NetworkDisabled), (MacAddress), (OnBuild), (Labels), (StopSignal), (StopTimeout), (Shell))

struct LogConfig {
  Text Type;
  // Option values are texts even when they are numbers, such as "max-file" with "3".
  TextMap Config;
};
TW_JSON_RECORD_SKIP_ABSENT(LogConfig, (Type), (Config))

struct RestartPolicy {
  Text Name;
  // Takes effect only with the "on-failure" policy.
  Int MaximumRetryCount;
};
TW_JSON_RECORD_SKIP_ABSENT(RestartPolicy, (Name), (MaximumRetryCount))

struct WeightDevice {
  Text Path;
  Int Weight;
};
TW_JSON_RECORD_SKIP_ABSENT(WeightDevice, (Path), (Weight))

struct ThrottleDevice {
  Text Path;
  // The unit depends on the HostConfigResources list that holds the record: bytes per second in
  // the Bps lists, operations per second in the IOps lists.
  Int Rate;
};
TW_JSON_RECORD_SKIP_ABSENT(ThrottleDevice, (Path), (Rate))

struct DeviceMapping {
  Text PathOnHost;
  Text PathInContainer;
  Text CgroupPermissions;
};
TW_JSON_RECORD_SKIP_ABSENT(DeviceMapping, (PathOnHost), (PathInContainer), (CgroupPermissions))

struct DeviceRequest {
  Text Driver;
  Int Count;
  Texts DeviceIDs;
  // The outer list offers alternatives and each inner list names capabilities required together:
  // [["gpu", "compute"]] asks for one device that has both.
  Opt<std::vector<std::vector<std::string>>> Capabilities;
  TextMap Options;
};
TW_JSON_RECORD_SKIP_ABSENT(DeviceRequest, (Driver), (Count), (DeviceIDs), (Capabilities), (Options))

struct Ulimit {
  Text Name;
  Int Soft;
  Int Hard;
};
TW_JSON_RECORD_SKIP_ABSENT(Ulimit, (Name), (Soft), (Hard))

struct MountBindOptions {
  Text Propagation;
  Flag NonRecursive;
  Flag CreateMountpoint;
  Flag ReadOnlyNonRecursive;
  Flag ReadOnlyForceRecursive;
};
TW_JSON_RECORD_SKIP_ABSENT(MountBindOptions, (Propagation), (NonRecursive), (CreateMountpoint),
                           (ReadOnlyNonRecursive), (ReadOnlyForceRecursive))

struct MountDriverConfig {
  Text Name;
  TextMap Options;
};
TW_JSON_RECORD_SKIP_ABSENT(MountDriverConfig, (Name), (Options))

struct MountVolumeOptions {
  Flag NoCopy;
  TextMap Labels;
  Opt<MountDriverConfig> DriverConfig;
  Text Subpath;
};
TW_JSON_RECORD_SKIP_ABSENT(MountVolumeOptions, (NoCopy), (Labels), (DriverConfig), (Subpath))

struct MountTmpfsOptions {
  Int SizeBytes;
  // The permission bits as a plain integer, since JSON has no octal numbers: octal 1777 is written
  // as 1023.
  Int Mode;
  // Each inner list is one option: a single element for a flag, or a key followed by its value.
  Opt<std::vector<std::vector<std::string>>> Options;
};
TW_JSON_RECORD_SKIP_ABSENT(MountTmpfsOptions, (SizeBytes), (Mode), (Options))

// A mount asked for at creation (HostConfig `Mounts`).
struct Mount {
  // The path inside the container; MountPoint, which reports existing mounts, calls it
  // Destination.
  Text Target;
  Text Source;
  Text Type;
  Flag ReadOnly;
  Text Consistency;
  Opt<MountBindOptions> BindOptions;
  Opt<MountVolumeOptions> VolumeOptions;
  Opt<MountTmpfsOptions> TmpfsOptions;
};
TW_JSON_RECORD_SKIP_ABSENT(Mount, (Target), (Source), (Type), (ReadOnly), (Consistency), (BindOptions),
                           (VolumeOptions), (TmpfsOptions))

// The host configuration in the API's two parts; the record macro takes at
// most 64 fields, so HostConfig joins the two (its codec below).
struct HostConfigResources {
  // This part has 31 fields and HostConfigSettings has 39; together they make 70, over the macro's
  // limit of 64. A new field may go into either part, but its name must not occur in both, or
  // access through HostConfig becomes ambiguous.
  Int CpuShares;
  Int Memory;
  Text CgroupParent;
  Int BlkioWeight;
  Opt<std::vector<WeightDevice>> BlkioWeightDevice;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceReadBps;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceWriteBps;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceReadIOps;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceWriteIOps;
  Int CpuPeriod;
  // CPU time allowed per CpuPeriod, both in microseconds: a quota of 50000 with a period of 100000
  // is half a CPU.
  Int CpuQuota;
  Int CpuRealtimePeriod;
  Int CpuRealtimeRuntime;
  Text CpusetCpus;
  Text CpusetMems;
  Opt<std::vector<DeviceMapping>> Devices;
  Texts DeviceCgroupRules;
  Opt<std::vector<DeviceRequest>> DeviceRequests;
  Int KernelMemoryTCP;
  Int MemoryReservation;
  // Memory and swap together, not swap alone: with Memory at 268435456, a value of 536870912
  // leaves 256 MiB of swap. -1 means unlimited swap.
  Int MemorySwap;
  Int MemorySwappiness;
  // Billionths of a CPU, so 1.5 CPUs is 1500000000. The engine refuses it together with CpuPeriod
  // or CpuQuota.
  Int NanoCpus;
  Flag OomKillDisable;
  Flag Init;
  Int PidsLimit;
  Opt<std::vector<Ulimit>> Ulimits;
  Int CpuCount;
  Int CpuPercent;
  Int IOMaximumIOps;
  Int IOMaximumBandwidth;
};
TW_JSON_RECORD_SKIP_ABSENT(HostConfigResources, (CpuShares), (Memory), (CgroupParent), (BlkioWeight),
                           (BlkioWeightDevice), (BlkioDeviceReadBps), (BlkioDeviceWriteBps), (BlkioDeviceReadIOps),
                           (BlkioDeviceWriteIOps), (CpuPeriod), (CpuQuota), (CpuRealtimePeriod), (CpuRealtimeRuntime),
                           (CpusetCpus), (CpusetMems), (Devices), (DeviceCgroupRules), (DeviceRequests),
                           (KernelMemoryTCP), (MemoryReservation), (MemorySwap), (MemorySwappiness), (NanoCpus),
                           (OomKillDisable), (Init), (PidsLimit), (Ulimits), (CpuCount), (CpuPercent),
                           (IOMaximumIOps), (IOMaximumBandwidth))

struct HostConfigSettings {
  // Bind mounts in the short text form, such as "/srv/data:/data:ro"; Mounts below carries the
  // structured form.
  Texts Binds;
  Text ContainerIDFile;
  // The engine:: prefix is required because the member has the same name as its type, and an
  // unqualified name would change meaning inside the class. The same holds for the other members
  // declared this way.
  Opt<engine::LogConfig> LogConfig;
  Text NetworkMode;
  Opt<PortMap> PortBindings;
  Opt<engine::RestartPolicy> RestartPolicy;
  Flag AutoRemove;
  Text VolumeDriver;
  Texts VolumesFrom;
  Opt<std::vector<Mount>> Mounts;
  // Height first, then width. The vector type does not enforce the two elements.
  Opt<std::vector<std::int64_t>> ConsoleSize;
  TextMap Annotations;
  Texts CapAdd;
  Texts CapDrop;
  Text CgroupnsMode;
  Texts Dns;
  Texts DnsOptions;
  Texts DnsSearch;
  Texts ExtraHosts;
  Texts GroupAdd;
  Text IpcMode;
  Text Cgroup;
  Texts Links;
  Int OomScoreAdj;
  Text PidMode;
  Flag Privileged;
  Flag PublishAllPorts;
  Flag ReadonlyRootfs;
  Texts SecurityOpt;
  TextMap StorageOpt;
  // Container path to a text of mount options, unlike the structured TmpfsOptions of a Mount.
  TextMap Tmpfs;
  Text UTSMode;
  Text UsernsMode;
  Int ShmSize;
  TextMap Sysctls;
  Text Runtime;
  Text Isolation;
  Texts MaskedPaths;
  Texts ReadonlyPaths;
};
TW_JSON_RECORD_SKIP_ABSENT(HostConfigSettings, (Binds), (ContainerIDFile), (LogConfig), (NetworkMode),
                           (PortBindings), (RestartPolicy), (AutoRemove), (VolumeDriver), (VolumesFrom), (Mounts),
                           (ConsoleSize), (Annotations), (CapAdd), (CapDrop), (CgroupnsMode), (Dns), (DnsOptions),
                           (DnsSearch), (ExtraHosts), (GroupAdd), (IpcMode), (Cgroup), (Links), (OomScoreAdj),
                           (PidMode), (Privileged), (PublishAllPorts), (ReadonlyRootfs), (SecurityOpt), (StorageOpt),
                           (Tmpfs), (UTSMode), (UsernsMode), (ShmSize), (Sysctls), (Runtime), (Isolation),
                           (MaskedPaths), (ReadonlyPaths))

// One JSON object holding the fields of both parts.
struct HostConfig : HostConfigResources, HostConfigSettings {};

}  // namespace engine

// Merging keeps the split out of the JSON: Memory from one base and Binds from the other are
// sibling keys of a single object. It comes before ContainerCreateTargets, the first record that
// holds a HostConfig.
TW_JSON_MERGED(engine::HostConfig, engine::HostConfigResources, engine::HostConfigSettings)

namespace engine {

// The body of POST /containers/create: the configuration, the host
// configuration and the networks to join at creation.
struct ContainerCreateTargets {
  Opt<engine::HostConfig> HostConfig;
  Opt<engine::NetworkingConfig> NetworkingConfig;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerCreateTargets, (HostConfig), (NetworkingConfig))

struct ContainerCreateBody : ContainerConfig, ContainerCreateTargets {};

}  // namespace engine

// The container configuration lies at the top level of the body, with HostConfig and
// NetworkingConfig as nested objects beside it: {"Image": ..., "Cmd": ..., "HostConfig": {...}}.
TW_JSON_MERGED(engine::ContainerCreateBody, engine::ContainerConfig, engine::ContainerCreateTargets)

namespace engine {

struct ContainerCreateResponse {
  Text Id;
  // Warnings accompany a successful creation; a failure arrives as an error status instead.
  Texts Warnings;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerCreateResponse, (Id), (Warnings))

struct IdResponse {
  Text Id;
};
TW_JSON_RECORD_SKIP_ABSENT(IdResponse, (Id))

// --- container list ------------------------------------------------------------

struct Port {
  Text IP;
  Int PrivatePort;
  // Absent when the port is exposed but not published, so test it before use.
  Int PublicPort;
  Text Type;
};
TW_JSON_RECORD_SKIP_ABSENT(Port, (IP), (PrivatePort), (PublicPort), (Type))

// A mount as the engine reports it on a container.
struct MountPoint {
  Text Type;
  Text Name;
  Text Source;
  Text Destination;
  Text Driver;
  Text Mode;
  // The opposite sense of Mount's ReadOnly: a mount created with ReadOnly true is reported with RW
  // false.
  Flag RW;
  Text Propagation;
};
TW_JSON_RECORD_SKIP_ABSENT(MountPoint, (Type), (Name), (Source), (Destination), (Driver), (Mode), (RW),
                           (Propagation))

struct ContainerSummaryHostConfig {
  // The list sends only this small part of the host configuration, so a list entry cannot stand in
  // for the full HostConfig of inspect.
  Text NetworkMode;
  TextMap Annotations;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerSummaryHostConfig, (NetworkMode), (Annotations))

struct ContainerSummaryNetworkSettings {
  Opt<EndpointMap> Networks;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerSummaryNetworkSettings, (Networks))

// One entry of GET /containers/json.
struct ContainerSummary {
  Text Id;
  // The engine puts a slash before each name, as in "/web"; a comparison with a name the user
  // typed must allow for it.
  Texts Names;
  Text Image;
  Text ImageID;
  Text Command;
  // Seconds since the Unix epoch, whereas inspect gives its Created as a timestamp text.
  Int Created;
  Opt<std::vector<Port>> Ports;
  // The engine fills in the sizes only when the request asks for them, so an absent size does not
  // mean zero.
  Int SizeRw;
  Int SizeRootFs;
  TextMap Labels;
  // A single word such as "running", while Status is a sentence for display such as "Up 2 hours".
  // In inspect, State is an object and its Status is the single word.
  Text State;
  Text Status;
  Opt<ContainerSummaryHostConfig> HostConfig;
  Opt<ContainerSummaryNetworkSettings> NetworkSettings;
  Opt<std::vector<MountPoint>> Mounts;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerSummary, (Id), (Names), (Image), (ImageID), (Command), (Created), (Ports),
                           (SizeRw), (SizeRootFs), (Labels), (State), (Status), (HostConfig), (NetworkSettings),
                           (Mounts))

// --- container inspect -----------------------------------------------------------

struct HealthcheckResult {
  Text Start;
  Text End;
  Int ExitCode;
  Text Output;
};
TW_JSON_RECORD_SKIP_ABSENT(HealthcheckResult, (Start), (End), (ExitCode), (Output))

struct Health {
  Text Status;
  Int FailingStreak;
  Opt<std::vector<HealthcheckResult>> Log;
};
TW_JSON_RECORD_SKIP_ABSENT(Health, (Status), (FailingStreak), (Log))

struct ContainerState {
  Text Status;
  // Also true while the container is paused, so Running alone does not show that its processes are
  // making progress.
  Flag Running;
  Flag Paused;
  Flag Restarting;
  Flag OOMKilled;
  Flag Dead;
  Int Pid;
  // Zero while the container has not yet exited as well, so read it as a success only after
  // checking the state.
  Int ExitCode;
  Text Error;
  Text StartedAt;
  Text FinishedAt;
  // Absent for a container without a health check, which is different from an unhealthy one.
  Opt<engine::Health> Health;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerState, (Status), (Running), (Paused), (Restarting), (OOMKilled), (Dead), (Pid),
                           (ExitCode), (Error), (StartedAt), (FinishedAt), (Health))

struct DriverData {
  Text Name;
  // The keys depend on the storage driver, hence a map instead of named members.
  TextMap Data;
};
TW_JSON_RECORD_SKIP_ABSENT(DriverData, (Name), (Data))

struct Address {
  Text Addr;
  Int PrefixLen;
};
TW_JSON_RECORD_SKIP_ABSENT(Address, (Addr), (PrefixLen))

struct NetworkSettings {
  Text Bridge;
  Text SandboxID;
  Flag HairpinMode;
  Text LinkLocalIPv6Address;
  Int LinkLocalIPv6PrefixLen;
  Opt<PortMap> Ports;
  Text SandboxKey;
  Opt<std::vector<Address>> SecondaryIPAddresses;
  Opt<std::vector<Address>> SecondaryIPv6Addresses;
  Text EndpointID;
  Text Gateway;
  Text GlobalIPv6Address;
  Int GlobalIPv6PrefixLen;
  // The address members at this level describe the default bridge network; a container on other
  // networks has its addresses in Networks, keyed by network name.
  Text IPAddress;
  Int IPPrefixLen;
  Text IPv6Gateway;
  Text MacAddress;
  Opt<EndpointMap> Networks;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkSettings, (Bridge), (SandboxID), (HairpinMode), (LinkLocalIPv6Address),
                           (LinkLocalIPv6PrefixLen), (Ports), (SandboxKey), (SecondaryIPAddresses),
                           (SecondaryIPv6Addresses), (EndpointID), (Gateway), (GlobalIPv6Address),
                           (GlobalIPv6PrefixLen), (IPAddress), (IPPrefixLen), (IPv6Gateway), (MacAddress), (Networks))

// The reply of GET /containers/{id}/json.
struct ContainerInspectResponse {
  Text Id;
  Text Created;
  Text Path;
  Texts Args;
  Opt<ContainerState> State;
  // The image's ID here; the name the container was created from is in Config's Image. In the
  // list, Image is the name and ImageID the ID.
  Text Image;
  Text ResolvConfPath;
  Text HostnamePath;
  Text HostsPath;
  Text LogPath;
  Text Name;
  Int RestartCount;
  Text Driver;
  Text Platform;
  Text MountLabel;
  Text ProcessLabel;
  Text AppArmorProfile;
  Texts ExecIDs;
  // The same type that creation writes, so settings can be copied into a new request. Fields the
  // model does not define are dropped on reading and would be missing from that copy.
  Opt<engine::HostConfig> HostConfig;
  Opt<DriverData> GraphDriver;
  Int SizeRw;
  Int SizeRootFs;
  Opt<std::vector<MountPoint>> Mounts;
  Opt<ContainerConfig> Config;
  Opt<engine::NetworkSettings> NetworkSettings;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerInspectResponse, (Id), (Created), (Path), (Args), (State), (Image),
                           (ResolvConfPath), (HostnamePath), (HostsPath), (LogPath), (Name), (RestartCount), (Driver),
                           (Platform), (MountLabel), (ProcessLabel), (AppArmorProfile), (ExecIDs), (HostConfig),
                           (GraphDriver), (SizeRw), (SizeRootFs), (Mounts), (Config), (NetworkSettings))

// The reply of GET /containers/{id}/top.
struct ContainerTopResponse {
  Texts Titles;
  // One row per process, with cells matching Titles by index: if Titles[1] is "PID", each row's
  // element 1 is the process ID. The columns follow the ps arguments, so look a column up by its
  // title.
  Opt<std::vector<std::vector<std::string>>> Processes;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerTopResponse, (Titles), (Processes))

// The reply of POST /containers/prune.
struct ContainersPruneResponse {
  Texts ContainersDeleted;
  // In bytes.
  Int SpaceReclaimed;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainersPruneResponse, (ContainersDeleted), (SpaceReclaimed))

}  // namespace engine

// Read and written in many files: compiled once, in engine/models/containers_codec.cpp.
TW_JSON_EXTERN(engine::ContainerConfig)
TW_JSON_EXTERN(engine::HostConfigResources)
TW_JSON_EXTERN(engine::HostConfigSettings)
TW_JSON_EXTERN(engine::ContainerCreateTargets)
TW_JSON_EXTERN(engine::Mount)
TW_JSON_EXTERN(engine::ContainerSummary)
TW_JSON_EXTERN(engine::NetworkSettings)
TW_JSON_EXTERN(engine::ContainerInspectResponse)
