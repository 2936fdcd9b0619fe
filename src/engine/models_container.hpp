/*
 * Carries the engine's JSON into typed structs and request structs back into JSON. A reply goes
 * through read_model, which runs the codec made by the record description under each struct and
 * turns a misfit into an engine error. Small records are defined before the larger ones that nest
 * them, up to the roots for create, list, inspect, statistics, information and images. Two bodies,
 * HostConfig and ContainerCreateBody, inherit from their parts, and a merged codec puts the parts'
 * fields side by side in one object. The namespace is closed and reopened where a codec has to be
 * declared outside it.
 */
#pragma once
// Typed records of the engine API for containers, their statistics, the engine
// information and image pulls. Members carry the API's own field names, which
// are also their JSON keys. Reading keeps only the fields defined here; writing
// leaves absent fields out (SKIP_ABSENT), except for the statistics records,
// which the live feed passes on with every key present and null for what the
// engine left out.
#include "engine/error.hpp"
#include "engine/json.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Model members are held in these optionals so that "not sent" stays distinct from 0, false, ""
// and an empty list. Int is signed because the API uses negative values such as -1 for
// "unlimited"; UInt gives the statistics counters the full 64-bit range.
template <class T>
using Opt = std::optional<T>;
using Text = std::optional<std::string>;
using Texts = std::optional<std::vector<std::string>>;
using TextMap = std::optional<std::map<std::string, std::string>>;
using Int = std::optional<std::int64_t>;
using UInt = std::optional<std::uint64_t>;
using Flag = std::optional<bool>;

// A reply read into a model; a reply that does not fit is a protocol error of
// the engine client (EngineError kind protocol).
template <class T>
T read_model(const Json& reply) {
  // Only util::JsonError is translated; any other exception passes through unchanged.
  try {
    // T cannot be deduced from the argument, so callers name it:
    // read_model<ContainerSummary>(reply).
    return json_codec::from_json<T>(reply);
  } catch (const util::JsonError& e) {
    // Carries over the message text only, so callers handle a misfit reply as an EngineError and
    // need not know the JSON layer.
    throw EngineError::protocol(e.what());
  }
}

// The value of the API's sets written as maps to empty objects
// (ExposedPorts, Volumes): any object is read, {} is written.
struct EmptyObject {
  // With no members any two values are equal, so comparing two maps of EmptyObject comes down to
  // comparing their keys.
  bool operator==(const EmptyObject&) const = default;
};

}  // namespace engine

namespace json_codec {
// Written by hand because there are no members for the record macro to list. It has to stand
// before ContainerConfig, whose codec is the first to need it.
template <>
struct Codec<engine::EmptyObject> {
  static engine::EmptyObject read(const Json& v) {
    // Null is let through like an object; text, numbers, booleans and lists throw, with the record
    // name in the message.
    if (!v.is_object() && !v.is_null()) throw json_diag::invalid_type(v, json_diag::record("EmptyObject"));
    // Members inside the object are ignored: {"a":1} reads the same as {}.
    return {};
  }
  // Writes {} even where null was read, so a set entry comes out in one form whatever came in.
  static Json write(const engine::EmptyObject&) { return Json::object(); }
  // The catalog goes unused because there are no member types to register; the shape says no more
  // than "an object".
  static Shape describe(TypeCatalog&) { return Shape::of(Shape::Kind::object); }
};
}  // namespace json_codec

namespace engine {

// --- networks ----------------------------------------------------------------

struct EndpointIpamConfig {
  // Addresses asked for by the user; those actually assigned are IPAddress and GlobalIPv6Address
  // in EndpointSettings.
  Text IPv4Address;
  Text IPv6Address;
  Texts LinkLocalIPs;
};
TW_JSON_RECORD_SKIP_ABSENT(EndpointIpamConfig, (IPv4Address), (IPv6Address), (LinkLocalIPs))

struct EndpointSettings {
  // The record serves both ways, in connect and create requests and in replies. When filling a
  // request, leave the members the engine assigns unset, and the writer keeps them out of the
  // body.
  Opt<EndpointIpamConfig> IPAMConfig;
  Texts Links;
  Text MacAddress;
  Texts Aliases;
  TextMap DriverOpts;
  Text NetworkID;
  Text EndpointID;
  Text Gateway;
  Text IPAddress;
  // The prefix length goes separately from the address: 16 here means the /16 network around
  // IPAddress.
  Int IPPrefixLen;
  Text IPv6Gateway;
  Text GlobalIPv6Address;
  Int GlobalIPv6PrefixLen;
  Texts DNSNames;
};
TW_JSON_RECORD_SKIP_ABSENT(EndpointSettings, (IPAMConfig), (Links), (MacAddress), (Aliases), (DriverOpts),
                           (NetworkID), (EndpointID), (Gateway), (IPAddress), (IPPrefixLen), (IPv6Gateway),
                           (GlobalIPv6Address), (GlobalIPv6PrefixLen), (DNSNames))

using EndpointMap = std::map<std::string, EndpointSettings>;

struct NetworkingConfig {
  // Keyed by network name, one endpoint for each network to join.
  Opt<EndpointMap> EndpointsConfig;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkingConfig, (EndpointsConfig))

// The body of POST /networks/{id}/connect.
struct NetworkConnectRequest {
  Text Container;
  // Left out when unset, in which case the engine chooses the endpoint's settings itself.
  Opt<EndpointSettings> EndpointConfig;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkConnectRequest, (Container), (EndpointConfig))

struct PortBinding {
  Text HostIp;
  // Text, not a number, in the API: "8080". Port in the container list has integers, so the two
  // need converting before a comparison.
  Text HostPort;
};
TW_JSON_RECORD_SKIP_ABSENT(PortBinding, (HostIp), (HostPort))

// "80/tcp" to its bindings; null for a port that is exposed but not published.
using PortMap = std::map<std::string, std::optional<std::vector<PortBinding>>>;

// --- container configuration ---------------------------------------------------

struct HealthConfig {
  // The first item picks the form: "CMD" runs the rest as arguments, "CMD-SHELL" passes one text
  // to a shell, "NONE" turns the check off.
  Texts Test;
  // In nanoseconds, as are Timeout, StartPeriod and StartInterval: 30 s is 30000000000. Retries is
  // a plain count.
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
  // Used in two places: as the nested Config of an inspect reply, and as a base of
  // ContainerCreateBody, where the same fields stand at the top level of the body.
  Text Hostname;
  Text Domainname;
  Text User;
  Flag AttachStdin;
  Flag AttachStdout;
  Flag AttachStderr;
  // A set in map form: each key is a port such as "80/tcp" and its value is always {}. Publishing
  // to the host is set apart from this, in PortBindings.
  EmptyObjectMap ExposedPorts;
  Flag Tty;
  Flag OpenStdin;
  Flag StdinOnce;
  // A list of "NAME=value" texts, so finding a variable means splitting at the first "="; the
  // value may contain more of them.
  Texts Env;
  // Unset leaves the image's own command in place. The arguments are separate items, with no shell
  // splitting.
  Texts Cmd;
  Opt<HealthConfig> Healthcheck;
  Flag ArgsEscaped;
  Text Image;
  // Also a set in map form, here of paths inside the container; named volumes and host paths are
  // given through Binds or Mounts.
  EmptyObjectMap Volumes;
  Text WorkingDir;
  Texts Entrypoint;
  Flag NetworkDisabled;
  Text MacAddress;
  Texts OnBuild;
  TextMap Labels;
  Text StopSignal;
  // In whole seconds, unlike the nanoseconds of HealthConfig.
  Int StopTimeout;
  Texts Shell;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerConfig, (Hostname), (Domainname), (User), (AttachStdin), (AttachStdout),
                           (AttachStderr), (ExposedPorts), (Tty), (OpenStdin), (StdinOnce), (Env), (Cmd),
                           (Healthcheck), (ArgsEscaped), (Image), (Volumes), (WorkingDir), (Entrypoint),
                           (NetworkDisabled), (MacAddress), (OnBuild), (Labels), (StopSignal), (StopTimeout), (Shell))

struct LogConfig {
  Text Type;
  // Option values are text even when they look like numbers, for example "max-file" to "3".
  TextMap Config;
};
TW_JSON_RECORD_SKIP_ABSENT(LogConfig, (Type), (Config))

struct RestartPolicy {
  Text Name;
  // Has a meaning for the "on-failure" policy, where it limits the restarts.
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
  // The unit depends on the list that holds the entry: bytes per second in the two Bps lists of
  // HostConfigResources, operations per second in the two IOps lists.
  Int Rate;
};
TW_JSON_RECORD_SKIP_ABSENT(ThrottleDevice, (Path), (Rate))

struct DeviceMapping {
  Text PathOnHost;
  Text PathInContainer;
  // A combination of the letters r, w and m (read, write, make nodes), for example "rwm".
  Text CgroupPermissions;
};
TW_JSON_RECORD_SKIP_ABSENT(DeviceMapping, (PathOnHost), (PathInContainer), (CgroupPermissions))

struct DeviceRequest {
  Text Driver;
  // -1 asks for all matching devices. Count and DeviceIDs are two ways to choose, so a request
  // sets one of them.
  Int Count;
  Texts DeviceIDs;
  // The outer list means "or", the inner one "and": [["gpu","compute"],["tpu"]] matches a device
  // with both of the first two, or with the third.
  Opt<std::vector<std::vector<std::string>>> Capabilities;
  TextMap Options;
};
TW_JSON_RECORD_SKIP_ABSENT(DeviceRequest, (Driver), (Count), (DeviceIDs), (Capabilities), (Options))

struct Ulimit {
  Text Name;
  // Soft is the limit in force and Hard the ceiling it can be raised to; the record does not check
  // that Soft stays at or below Hard.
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
  // Unset or false lets the engine fill a new, empty volume with what the image has at the target
  // path; true stops that copy.
  Flag NoCopy;
  TextMap Labels;
  Opt<MountDriverConfig> DriverConfig;
  Text Subpath;
};
TW_JSON_RECORD_SKIP_ABSENT(MountVolumeOptions, (NoCopy), (Labels), (DriverConfig), (Subpath))

struct MountTmpfsOptions {
  Int SizeBytes;
  // File permission bits as an ordinary integer, since JSON has no octal: 01777 is sent as 1023.
  Int Mode;
  // One inner list per mount option: a flag has one item, ["noexec"], an option with a value has
  // two.
  Opt<std::vector<std::vector<std::string>>> Options;
};
TW_JSON_RECORD_SKIP_ABSENT(MountTmpfsOptions, (SizeBytes), (Mode), (Options))

// A mount asked for at creation (HostConfig `Mounts`).
struct Mount {
  Text Target;
  Text Source;
  // Decides which of the option records applies: "bind" goes with BindOptions, "volume" with
  // VolumeOptions, "tmpfs" with TmpfsOptions. The record does not check that they match.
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
  Int CpuShares;
  // In bytes, like the other memory sizes here. Unset leaves the key out, so the engine applies
  // its default.
  Int Memory;
  Text CgroupParent;
  Int BlkioWeight;
  Opt<std::vector<WeightDevice>> BlkioWeightDevice;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceReadBps;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceWriteBps;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceReadIOps;
  Opt<std::vector<ThrottleDevice>> BlkioDeviceWriteIOps;
  Int CpuPeriod;
  // Microseconds of CPU time per CpuPeriod: a quota of 50000 with a period of 100000 allows half a
  // CPU.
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
  // Memory and swap together, not swap alone: Memory of 512 MiB with MemorySwap of 1 GiB leaves
  // 512 MiB of swap. -1 means unlimited swap.
  Int MemorySwap;
  Int MemorySwappiness;
  // Billionths of a CPU: 1.5 CPUs is 1500000000. It is another way to state what CpuQuota and
  // CpuPeriod state, so a request uses one or the other.
  Int NanoCpus;
  Flag OomKillDisable;
  // Unset follows the engine's own default, while false turns the init process off explicitly.
  Flag Init;
  Int PidsLimit;
  Opt<std::vector<Ulimit>> Ulimits;
  Int CpuCount;
  Int CpuPercent;
  Int IOMaximumIOps;
  Int IOMaximumBandwidth;
};
// This part has 31 names and HostConfigSettings 39. Together they make 70, over the macro's limit
// of 64, while each part alone has room to grow.
TW_JSON_RECORD_SKIP_ABSENT(HostConfigResources, (CpuShares), (Memory), (CgroupParent), (BlkioWeight),
                           (BlkioWeightDevice), (BlkioDeviceReadBps), (BlkioDeviceWriteBps), (BlkioDeviceReadIOps),
                           (BlkioDeviceWriteIOps), (CpuPeriod), (CpuQuota), (CpuRealtimePeriod), (CpuRealtimeRuntime),
                           (CpusetCpus), (CpusetMems), (Devices), (DeviceCgroupRules), (DeviceRequests),
                           (KernelMemoryTCP), (MemoryReservation), (MemorySwap), (MemorySwappiness), (NanoCpus),
                           (OomKillDisable), (Init), (PidsLimit), (Ulimits), (CpuCount), (CpuPercent),
                           (IOMaximumIOps), (IOMaximumBandwidth))

struct HostConfigSettings {
  // Mounts in the short "source:target:options" text form; Mounts below holds the structured form.
  Texts Binds;
  Text ContainerIDFile;
  // Qualified with engine:: because the member bears its type's name; RestartPolicy below needs
  // the same.
  Opt<engine::LogConfig> LogConfig;
  Text NetworkMode;
  // The bindings asked for. NetworkSettings has the same map type under Ports with the bindings
  // really in use, where the engine has filled in any host port it chose.
  Opt<PortMap> PortBindings;
  Opt<engine::RestartPolicy> RestartPolicy;
  Flag AutoRemove;
  Text VolumeDriver;
  Texts VolumesFrom;
  Opt<std::vector<Mount>> Mounts;
  // Two numbers, height and then width. The vector does not enforce the length, so check it before
  // indexing.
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
  // Container path to mount options in one text, for example "size=64m"; unlike MountTmpfsOptions,
  // the options are not split up.
  TextMap Tmpfs;
  Text UTSMode;
  Text UsernsMode;
  // In bytes: 64 MiB is 67108864.
  Int ShmSize;
  TextMap Sysctls;
  Text Runtime;
  Text Isolation;
  // Unset and empty differ here: unset keeps the engine's default list of hidden paths, an empty
  // list replaces it and hides none. ReadonlyPaths works the same way.
  Texts MaskedPaths;
  Texts ReadonlyPaths;
};
// A new member goes into the struct and into this list, and its name must not occur in
// HostConfigResources, as both parts share one JSON object.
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

// Stands at global scope with qualified names, so the namespace is closed before it and reopened
// after it. It has to come before ContainerCreateTargets, whose codec needs the one for
// HostConfig.
TW_JSON_MERGED(engine::HostConfig, engine::HostConfigResources, engine::HostConfigSettings)

namespace engine {

// The body of POST /containers/create: the configuration, the host
// configuration and the networks to join at creation.
struct ContainerCreateTargets {
  // These two stay nested objects in the body, unlike the ContainerConfig fields beside them. Both
  // types are qualified because the members bear their names.
  Opt<engine::HostConfig> HostConfig;
  Opt<engine::NetworkingConfig> NetworkingConfig;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerCreateTargets, (HostConfig), (NetworkingConfig))

struct ContainerCreateBody : ContainerConfig, ContainerCreateTargets {};

}  // namespace engine

// Gives a flat body such as {"Image":"web","Cmd":["run"],"HostConfig":{...}}: the container's
// fields at the top level and the two targets as keys next to them.
TW_JSON_MERGED(engine::ContainerCreateBody, engine::ContainerConfig, engine::ContainerCreateTargets)

namespace engine {

struct ContainerCreateResponse {
  // Optional even in a successful reply, so a caller has to check it before using the id in
  // further requests.
  Text Id;
  // Warnings do not mean failure: the container exists, but the engine adjusted or ignored
  // something in the request.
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
  // Unset for a port that is exposed but not published, the case PortMap shows as a null list.
  Int PublicPort;
  Text Type;
};
TW_JSON_RECORD_SKIP_ABSENT(Port, (IP), (PrivatePort), (PublicPort), (Type))

// A mount as the engine reports it on a container.
struct MountPoint {
  Text Type;
  Text Name;
  Text Source;
  // Called Target in Mount, the record for asking; this one is for what the engine reports.
  Text Destination;
  Text Driver;
  Text Mode;
  // The opposite sense of Mount's ReadOnly: RW false corresponds to ReadOnly true.
  Flag RW;
  Text Propagation;
};
TW_JSON_RECORD_SKIP_ABSENT(MountPoint, (Type), (Name), (Source), (Destination), (Driver), (Mode), (RW),
                           (Propagation))

struct ContainerSummaryHostConfig {
  // The list reports only a small part of the host configuration; the full HostConfig comes with
  // an inspect reply.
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
  // Names come with a leading slash, "/web", which has to be removed for display.
  Texts Names;
  Text Image;
  Text ImageID;
  Text Command;
  // Unix time in seconds, whereas Created in the inspect reply is a timestamp text.
  Int Created;
  Opt<std::vector<Port>> Ports;
  // The engine works out the two sizes only when the request asks for them, so unset means "not
  // measured" and not zero.
  Int SizeRw;
  Int SizeRootFs;
  TextMap Labels;
  // A single word such as "running"; the inspect reply has an object, ContainerState, under the
  // same key.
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
  // 0 means the probe passed; other codes count as a failed probe.
  Int ExitCode;
  Text Output;
};
TW_JSON_RECORD_SKIP_ABSENT(HealthcheckResult, (Start), (End), (ExitCode), (Output))

struct Health {
  Text Status;
  // Failures in a row; one passing probe sets it back to 0.
  Int FailingStreak;
  Opt<std::vector<HealthcheckResult>> Log;
};
TW_JSON_RECORD_SKIP_ABSENT(Health, (Status), (FailingStreak), (Log))

struct ContainerState {
  Text Status;
  // A paused container reports Running and Paused both true, so test Paused first, or use Status,
  // which gives one word.
  Flag Running;
  Flag Paused;
  Flag Restarting;
  Flag OOMKilled;
  Flag Dead;
  // The process id as seen on the engine's host; 0 when the container is not running.
  Int Pid;
  Int ExitCode;
  Text Error;
  Text StartedAt;
  Text FinishedAt;
  // Unset for a container with no health check, which is not the same as unhealthy.
  Opt<engine::Health> Health;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerState, (Status), (Running), (Paused), (Restarting), (OOMKilled), (Dead), (Pid),
                           (ExitCode), (Error), (StartedAt), (FinishedAt), (Health))

struct DriverData {
  Text Name;
  // The keys depend on the storage driver named in Name, so they are kept as a map and not as
  // members.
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
  // Keyed like "80/tcp"; a null value marks a port that is exposed without a host binding.
  Opt<PortMap> Ports;
  Text SandboxKey;
  Opt<std::vector<Address>> SecondaryIPAddresses;
  Opt<std::vector<Address>> SecondaryIPv6Addresses;
  Text EndpointID;
  Text Gateway;
  Text GlobalIPv6Address;
  Int GlobalIPv6PrefixLen;
  // The address on the default bridge network. A container on other networks may have this empty
  // and its addresses under Networks, so look there for a full answer.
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
  Text Image;
  Text ResolvConfPath;
  Text HostnamePath;
  Text HostsPath;
  Text LogPath;
  // Has the leading slash too, like Names in the list.
  Text Name;
  Int RestartCount;
  Text Driver;
  Text Platform;
  Text MountLabel;
  Text ProcessLabel;
  Text AppArmorProfile;
  Texts ExecIDs;
  // The same type a create request carries, so settings read from one container can be handed on
  // to create another.
  Opt<engine::HostConfig> HostConfig;
  Opt<DriverData> GraphDriver;
  Int SizeRw;
  Int SizeRootFs;
  Opt<std::vector<MountPoint>> Mounts;
  // The configuration with the image's defaults merged in, so it can hold more than the create
  // request asked for.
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
  // One row per process; the cell at index j belongs to Titles[j]. Rows are plain vectors of any
  // length, so compare sizes before pairing them.
  Opt<std::vector<std::vector<std::string>>> Processes;
};
TW_JSON_RECORD_SKIP_ABSENT(ContainerTopResponse, (Titles), (Processes))

// --- container statistics (every key written, null when absent) -------------------

struct PidsStats {
  UInt current;
  UInt limit;
};
// Uses TW_JSON_RECORD, so a member the engine left out is written as null; the statistics records
// that follow do the same.
TW_JSON_RECORD(PidsStats, (current), (limit))

struct NetworkStats {
  // Running totals, not rates: a speed is the difference between two readings divided by the time
  // between them. The lower-case names are the JSON keys.
  UInt rx_bytes;
  UInt rx_packets;
  UInt rx_errors;
  UInt rx_dropped;
  UInt tx_bytes;
  UInt tx_packets;
  UInt tx_errors;
  UInt tx_dropped;
  Text endpoint_id;
  Text instance_id;
};
TW_JSON_RECORD(NetworkStats, (rx_bytes), (rx_packets), (rx_errors), (rx_dropped), (tx_bytes), (tx_packets),
               (tx_errors), (tx_dropped), (endpoint_id), (instance_id))

struct MemoryStats {
  // The counters' names depend on the kernel and its cgroup version, so they are map keys. The
  // values are not optional: a counter is either present with a number or missing from the map.
  Opt<std::map<std::string, std::uint64_t>> stats;
  UInt max_usage;
  UInt usage;
  UInt failcnt;
  UInt limit;
  // This and the next two members are reported by Windows engines; on Linux they stay null.
  UInt commitbytes;
  UInt commitpeakbytes;
  UInt privateworkingset;
};
TW_JSON_RECORD(MemoryStats, (stats), (max_usage), (usage), (failcnt), (limit), (commitbytes), (commitpeakbytes),
               (privateworkingset))

struct BlkioStatEntry {
  // One entry per device, given as major:minor, and operation. A total for reads or writes is the
  // sum over the entries with that op.
  UInt major;
  UInt minor;
  Text op;
  UInt value;
};
TW_JSON_RECORD(BlkioStatEntry, (major), (minor), (op), (value))

using BlkioEntries = std::optional<std::vector<BlkioStatEntry>>;

// Each list can be null or empty, as the engine fills only what the kernel reports; treat an unset
// list as no entries.
struct BlkioStats {
  BlkioEntries io_service_bytes_recursive;
  BlkioEntries io_serviced_recursive;
  BlkioEntries io_queue_recursive;
  BlkioEntries io_service_time_recursive;
  BlkioEntries io_wait_time_recursive;
  BlkioEntries io_merged_recursive;
  BlkioEntries io_time_recursive;
  BlkioEntries sectors_recursive;
};
TW_JSON_RECORD(BlkioStats, (io_service_bytes_recursive), (io_serviced_recursive), (io_queue_recursive),
               (io_service_time_recursive), (io_wait_time_recursive), (io_merged_recursive), (io_time_recursive),
               (sectors_recursive))

struct CpuUsage {
  // One total per CPU; unset where the kernel gives no such breakdown, as with cgroup v2.
  Opt<std::vector<std::uint64_t>> percpu_usage;
  UInt usage_in_usermode;
  UInt total_usage;
  UInt usage_in_kernelmode;
};
TW_JSON_RECORD(CpuUsage, (percpu_usage), (usage_in_usermode), (total_usage), (usage_in_kernelmode))

struct ThrottlingData {
  UInt periods;
  UInt throttled_periods;
  UInt throttled_time;
};
TW_JSON_RECORD(ThrottlingData, (periods), (throttled_periods), (throttled_time))

struct CpuStats {
  // The CPU share comes from two readings: the rise of total_usage divided by the rise of
  // system_cpu_usage, times online_cpus. 50000000 of 1000000000 on 4 CPUs is 0.05 * 4 = 20 %. The
  // values are unsigned, so compare before subtracting, or a counter that went back wraps to a
  // huge number.
  Opt<CpuUsage> cpu_usage;
  UInt system_cpu_usage;
  UInt online_cpus;
  Opt<ThrottlingData> throttling_data;
};
TW_JSON_RECORD(CpuStats, (cpu_usage), (system_cpu_usage), (online_cpus), (throttling_data))

struct StorageStats {
  // Filled by Windows engines, which report disk traffic here and not in BlkioStats.
  UInt read_count_normalized;
  UInt read_size_bytes;
  UInt write_count_normalized;
  UInt write_size_bytes;
};
TW_JSON_RECORD(StorageStats, (read_count_normalized), (read_size_bytes), (write_count_normalized), (write_size_bytes))

// One reading of GET /containers/{id}/stats.
struct ContainerStatsResponse {
  Text read;
  Text preread;
  // A 32-bit count, narrower than the UInt of the other counters here.
  Opt<std::uint32_t> num_procs;
  Opt<PidsStats> pids_stats;
  Opt<NetworkStats> network;
  // Keyed by interface name such as "eth0"; a container's traffic is the sum over the entries.
  Opt<std::map<std::string, NetworkStats>> networks;
  Opt<MemoryStats> memory_stats;
  Opt<BlkioStats> blkio_stats;
  Opt<CpuStats> cpu_stats;
  // The previous reading's CPU figures, of the same type as cpu_stats so the two can be subtracted
  // member by member. In a first reading there is nothing before it, and its figures may be unset
  // or zero.
  Opt<CpuStats> precpu_stats;
  Opt<StorageStats> storage_stats;
  Text name;
  Text id;
};
// An unset nested record is written as a single null: {"storage_stats":null}, not an object full
// of nulls.
TW_JSON_RECORD(ContainerStatsResponse, (read), (preread), (num_procs), (pids_stats), (network), (networks),
               (memory_stats), (blkio_stats), (cpu_stats), (precpu_stats), (storage_stats), (name), (id))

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
  Flag Secure;
  Flag Official;
};
TW_JSON_RECORD_SKIP_ABSENT(IndexInfo, (Name), (Mirrors), (Secure), (Official))

struct RegistryServiceConfig {
  Texts AllowNondistributableArtifactsCIDRs;
  // Host names and address ranges are kept in separate lists, so deciding about one registry means
  // checking both.
  Texts AllowNondistributableArtifactsHostnames;
  Texts InsecureRegistryCIDRs;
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
  Int Value;
};
TW_JSON_RECORD_SKIP_ABSENT(DiscreteResourceSpec, (Kind), (Value))

struct GenericResource {
  Opt<engine::NamedResourceSpec> NamedResourceSpec;
  // Both alternatives are optional, and nothing here forces exactly one to be set; a reader has to
  // test each.
  Opt<engine::DiscreteResourceSpec> DiscreteResourceSpec;
};
TW_JSON_RECORD_SKIP_ABSENT(GenericResource, (NamedResourceSpec), (DiscreteResourceSpec))

struct RuntimeInfo {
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
  // Signed counts that stay unset when not reported, so 0 and "unknown" remain apart.
  Int Nodes;
  Int Managers;
  // The swarm settings, passed on as the engine reports them.
  Opt<Json> Cluster;
};
TW_JSON_RECORD_SKIP_ABSENT(SwarmInfo, (NodeID), (NodeAddr), (LocalNodeState), (ControlAvailable), (Error),
                           (RemoteManagers), (Nodes), (Managers), (Cluster))

struct Commit {
  // ID is what is in use and Expected what the engine was built to work with; a difference points
  // to a mismatched component.
  Text ID;
  Text Expected;
};
TW_JSON_RECORD_SKIP_ABSENT(Commit, (ID), (Expected))

struct AddressPool {
  Text Base;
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
  // Rows of texts in the engine's order, usually label and value; the labels differ between
  // storage drivers.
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
  // A display name of the system, while OSType is the short word, such as "linux", to use in
  // comparisons.
  Text OperatingSystem;
  Text OSVersion;
  Text OSType;
  Text Architecture;
  Int NCPU;
  Int MemTotal;
  Text IndexServerAddress;
  Opt<RegistryServiceConfig> RegistryConfig;
  Opt<std::vector<GenericResource>> GenericResources;
  Text HttpProxy;
  Text HttpsProxy;
  Text NoProxy;
  Text Name;
  // Here labels are "key=value" texts, not the map that ContainerConfig and ContainerSummary have.
  Texts Labels;
  Flag ExperimentalBuild;
  Text ServerVersion;
  Opt<std::map<std::string, RuntimeInfo>> Runtimes;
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
// At 62 names this list is two short of the macro's limit of 64; beyond that the record has to be
// split and merged as HostConfig is.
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

// --- images ---------------------------------------------------------------------------

// One image of GET /images/json, handed to the page as the engine sent it,
// except that after `complete_image_summary` every key but VirtualSize and
// Manifests is written (lists and labels empty rather than null).
struct ImageSummary {
  Text Id;
  Text ParentId;
  Texts RepoTags;
  Texts RepoDigests;
  Int Created;
  Int Size;
  // The engine sends -1 when it did not work the figure out, so check the sign before subtracting
  // it from Size. Containers can be -1 in the same way.
  Int SharedSize;
  Int VirtualSize;
  TextMap Labels;
  Int Containers;
  // Kept as raw Json, so its contents are passed on without being checked or trimmed here.
  Opt<Json> Manifests;
};
TW_JSON_RECORD_SKIP_ABSENT(ImageSummary, (Id), (ParentId), (RepoTags), (RepoDigests), (Created), (Size), (SharedSize),
                           (VirtualSize), (Labels), (Containers), (Manifests))

inline ImageSummary complete_image_summary(ImageSummary s) {
  // Works on its own copy and fills only unset members, so what the engine sent stays, -1 and
  // empty lists included. emplace() without arguments sets an empty value: "" for texts, [] for
  // lists, {} for labels. Calling it twice changes nothing more.
  if (!s.Id) s.Id.emplace();
  if (!s.ParentId) s.ParentId.emplace();
  if (!s.RepoTags) s.RepoTags.emplace();
  if (!s.RepoDigests) s.RepoDigests.emplace();
  if (!s.Created) s.Created = 0;
  if (!s.Size) s.Size = 0;
  if (!s.SharedSize) s.SharedSize = 0;
  if (!s.Labels) s.Labels.emplace();
  if (!s.Containers) s.Containers = 0;
  // Returning the parameter moves it, so texts and lists are not copied. VirtualSize and Manifests
  // were not touched and are still left out if unset.
  return s;
}

// The two figures of GET /images/json that the image totals use.
struct ImageSummaryTotals {
  // Reading the same reply into this record keeps two members per image and drops tags, digests
  // and labels. The Id lets a total count each image once.
  Text Id;
  Int Size;
};
TW_JSON_RECORD_SKIP_ABSENT(ImageSummaryTotals, (Id), (Size))

struct ProgressDetailInfo {
  Int current;
  // May be unset or 0 while the size is unknown, so check it before dividing current by it.
  Int total;
};
TW_JSON_RECORD_SKIP_ABSENT(ProgressDetailInfo, (current), (total))

struct ErrorDetail {
  Int code;
  Text message;
};
TW_JSON_RECORD_SKIP_ABSENT(ErrorDetail, (code), (message))

// One progress item of POST /images/create.
struct CreateImageInfo {
  Text id;
  // A pull can fail after the reply has begun with a success status, so the failure arrives as an
  // item with this member set. Each item has to be checked for it.
  Text error;
  Opt<engine::ErrorDetail> errorDetail;
  Text status;
  Text progress;
  // An item may carry an empty object here: the optional is then set while both its figures are
  // unset, so test the figures too.
  Opt<ProgressDetailInfo> progressDetail;
};
TW_JSON_RECORD_SKIP_ABSENT(CreateImageInfo, (id), (error), (errorDetail), (status), (progress), (progressDetail))

}  // namespace engine
