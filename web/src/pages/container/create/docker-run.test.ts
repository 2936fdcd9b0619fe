import { describe, expect, it } from "vitest";
import { StringStream } from "@codemirror/language";
import { buildCreateRequest, formFromParsed } from "./create-form";
import { buildDockerRunCommand } from "./docker-run-build";
import { dockerRunStreamParser } from "./docker-run-highlight";
import { parseDockerRunCommand, type ParsedDockerRun } from "./docker-run-parse";
import { parseDuration, parseSize } from "./docker-run-units";

function parsed(line: string): ParsedDockerRun {
  const r = parseDockerRunCommand(line);
  if (!r.ok) throw new Error(`did not parse: ${JSON.stringify(r.error)}`);
  return r.value;
}

describe("sizes and durations", () => {
  it.each([
    ["512m", 536870912],
    ["1.5g", 1610612736],
    ["10 MB", 10485760],
    ["100", 100],
    ["100b", 100],
    ["2k", 2048],
    ["1T", 1099511627776],
    ["512x", undefined],
    ["", undefined],
    ["-1m", undefined],
  ])("parseSize(%j) = %j", (text, bytes) => expect(parseSize(text)).toBe(bytes));

  it.each([
    ["1m30s", 90e9],
    ["90s", 90e9],
    ["500ms", 5e8],
    ["1.5s", 1.5e9],
    ["10", 10e9],
    ["2us", 2000],
    ["2µs", 2000],
    ["1h", 3600e9],
    ["1h30m", 5400e9],
    ["1H2M3S", 3723e9],
    ["", undefined],
    ["soon", undefined],
  ])("parseDuration(%j) = %j", (text, nanos) => expect(parseDuration(text)).toBe(nanos));
});

describe("parseDockerRunCommand", () => {
  it("reads a multi-line command with continuations", () => {
    const p = parsed("docker run \\\n  --rm \\\n  -p 8080:80 \\\n   alpine echo hello");
    expect(p.config.HostConfig?.AutoRemove).toBe(true);
    expect(p.ports).toBe("8080:80");
    expect(p.config.Image).toBe("alpine");
    expect(p.cmd).toBe("echo hello");
    expect(p.params).toEqual({ name: "" });
  });

  it("keeps only the flags' own records: an image alone gives an empty host configuration", () => {
    const p = parsed("alpine");
    expect(p.config).toEqual({ Image: "alpine", HostConfig: {}, NetworkingConfig: { EndpointsConfig: {} } });
    expect([p.env, p.ports, p.binds, p.cmd]).toEqual(["", "", "", ""]);
  });

  it.each<[string, string, Record<string, unknown>]>([
    ["name and platform, both forms", "--name=web --platform linux/arm64 alpine", { params: { name: "web", platform: "linux/arm64" } }],
    ["-n", "-n web alpine", { params: { name: "web" } }],
    ["docker container run, any case", "DOCKER Container RUN -d alpine", { config: { Image: "alpine" } }],
    ["-it", "-it alpine", { config: { Tty: true, OpenStdin: true } }],
    ["-dit", "-dit alpine", { config: { Tty: true, OpenStdin: true } }],
    ["long switches", "--tty --interactive --detach alpine", { config: { Tty: true, OpenStdin: true } }],
    ["host switches", "--privileged --read-only --init -P --oom-kill-disable alpine", {
      config: { HostConfig: { Privileged: true, ReadonlyRootfs: true, Init: true, PublishAllPorts: true, OomKillDisable: true } },
    }],
    ["a switch written =true", "--rm=true alpine", { config: { HostConfig: { AutoRemove: true } } }],
    ["a quoted env value with blanks stays one entry", `-e "GREETING=hello world" -e 'B=two words' alpine`, { env: "GREETING=hello world\nB=two words" }],
    ["the one-token form keeps further =", "--env=A=1=2 -e=B=x alpine", { env: "A=1=2\nB=x" }],
    ["ports and volumes as written", "-p 127.0.0.1:8080:80 --publish=53:53/udp -v /data:/data:ro --volume=named:/x alpine", {
      ports: "127.0.0.1:8080:80\n53:53/udp",
      binds: "/data:/data:ro\nnamed:/x",
    }],
    ["texts of the record", "-w /app -u 1000:1000 -h box --domainname example.com --stop-signal SIGINT --mac-address 02:42:ac:11:00:02 alpine", {
      config: { WorkingDir: "/app", User: "1000:1000", Hostname: "box", Domainname: "example.com", StopSignal: "SIGINT", MacAddress: "02:42:ac:11:00:02" },
    }],
    ["stop timeout 0 is kept", "--stop-timeout 0 alpine", { config: { StopTimeout: 0 } }],
    ["network modes", "--network=host --ipc host --pid=host --uts host --userns host --cgroupns private --cgroup-parent /x --runtime runc alpine", {
      config: { HostConfig: { NetworkMode: "host", IpcMode: "host", PidMode: "host", UTSMode: "host", UsernsMode: "host", CgroupnsMode: "private", CgroupParent: "/x", Runtime: "runc" } },
    }],
    ["--net", "--net bridge alpine", { config: { HostConfig: { NetworkMode: "bridge" } } }],
    ["restart with a count", "--restart on-failure:3 alpine", { config: { HostConfig: { RestartPolicy: { Name: "on-failure", MaximumRetryCount: 3 } } } }],
    ["restart without one", "--restart=unless-stopped alpine", { config: { HostConfig: { RestartPolicy: { Name: "unless-stopped" } } } }],
    ["swap without a limit", "--memory-swap -1 alpine", { config: { HostConfig: { MemorySwap: -1 } } }],
    ["a container port alone, on a host port the engine picks", "-p 80 -p 53/udp alpine", { ports: "80\n53/udp" }],
    ["sizes", "-m 512m --memory-swap=1g --memory-reservation 256m --shm-size 64m alpine", {
      config: { HostConfig: { Memory: 536870912, MemorySwap: 1073741824, MemoryReservation: 268435456, ShmSize: 67108864 } },
    }],
    ["cpus exactly", "--cpus 1.5 alpine", { config: { HostConfig: { NanoCpus: 1500000000 } } }],
    ["cpus of a third", "--cpus=0.3 alpine", { config: { HostConfig: { NanoCpus: 300000000 } } }],
    ["integers", "-c 512 --cpu-period 100000 --cpu-quota=50000 --blkio-weight 300 --memory-swappiness 10 --oom-score-adj -5 --pids-limit 100 alpine", {
      config: { HostConfig: { CpuShares: 512, CpuPeriod: 100000, CpuQuota: 50000, BlkioWeight: 300, MemorySwappiness: 10, OomScoreAdj: -5, PidsLimit: 100 } },
    }],
    ["cpu sets", "--cpuset-cpus 0-3 --cpuset-mems=0 alpine", { config: { HostConfig: { CpusetCpus: "0-3", CpusetMems: "0" } } }],
    ["block I/O devices", "--blkio-weight-device /dev/sda:200 --device-read-bps /dev/sda:1mb --device-write-iops=/dev/sda:100 alpine", {
      config: {
        HostConfig: {
          BlkioWeightDevice: [{ Path: "/dev/sda", Weight: 200 }],
          BlkioDeviceReadBps: [{ Path: "/dev/sda", Rate: 1048576 }],
          BlkioDeviceWriteIOps: [{ Path: "/dev/sda", Rate: 100 }],
        },
      },
    }],
    // --mount makes a mount record, as the CLI sends it (a bind entry would create a missing source
    // folder where the CLI refuses, and has no place for the options).
    ["a bind mount with the bare readonly", "--mount type=bind,source=/src,target=/dst,readonly alpine", {
      binds: "",
      config: { HostConfig: { Mounts: [{ Type: "bind", Source: "/src", Target: "/dst", ReadOnly: true }] } },
    }],
    ["a volume by default type", "--mount src=data,dst=/b,ro=true alpine", { config: { HostConfig: { Mounts: [{ Type: "volume", Source: "data", Target: "/b", ReadOnly: true }] } } }],
    ["a tmpfs mount", "--mount=type=tmpfs,destination=/tmp alpine", { config: { HostConfig: { Mounts: [{ Type: "tmpfs", Target: "/tmp" }] } } }],
    ["all GPUs", "--gpus all alpine", { config: { HostConfig: { DeviceRequests: [{ Count: -1, Capabilities: [["gpu"]] }] } } }],
    ["two GPUs", "--gpus 2 alpine", { config: { HostConfig: { DeviceRequests: [{ Count: 2, Capabilities: [["gpu"]] }] } } }],
    ["a GPU by device", `--gpus "device=1,driver=nvidia" alpine`, { config: { HostConfig: { DeviceRequests: [{ DeviceIDs: ["1"], Driver: "nvidia", Capabilities: [["gpu"]] }] } } }],
    ["a health check", `--health-cmd "curl -f localhost" --health-interval 30s --health-timeout=5s --health-start-period 1m --health-retries 3 alpine`, {
      config: { Healthcheck: { Test: ["CMD-SHELL", "curl -f localhost"], Interval: 30e9, Timeout: 5e9, StartPeriod: 60e9, Retries: 3 } },
    }],
    ["no health check", "--no-healthcheck alpine", { config: { Healthcheck: { Test: ["NONE"] } } }],
    ["lists of the host", "--dns 8.8.8.8 --dns=1.1.1.1 --dns-search example.com --dns-option ndots:1 --add-host db:10.0.0.2 --link a:b --volumes-from c --security-opt label=disable --cap-add NET_ADMIN --cap-drop MKNOD --device-cgroup-rule 'c 1:3 mr' --group-add audio alpine", {
      config: {
        HostConfig: {
          Dns: ["8.8.8.8", "1.1.1.1"], DnsSearch: ["example.com"], DnsOptions: ["ndots:1"], ExtraHosts: ["db:10.0.0.2"], Links: ["a:b"],
          VolumesFrom: ["c"], SecurityOpt: ["label=disable"], CapAdd: ["CAP_NET_ADMIN"], CapDrop: ["CAP_MKNOD"], DeviceCgroupRules: ["c 1:3 mr"], GroupAdd: ["audio"],
        },
      },
    }],
    ["a device with the host path only", "--device /dev/fuse alpine", { config: { HostConfig: { Devices: [{ PathOnHost: "/dev/fuse", PathInContainer: "/dev/fuse", CgroupPermissions: "rwm" }] } } }],
    ["a device in full", "--device=/dev/a:/dev/b:r alpine", { config: { HostConfig: { Devices: [{ PathOnHost: "/dev/a", PathInContainer: "/dev/b", CgroupPermissions: "r" }] } } }],
    ["ulimits", "--ulimit nofile=1024:2048 --ulimit nproc=64 alpine", { config: { HostConfig: { Ulimits: [{ Name: "nofile", Soft: 1024, Hard: 2048 }, { Name: "nproc", Soft: 64, Hard: 64 }] } } }],
    ["maps of the host", "--sysctl net.core.somaxconn=1024 --storage-opt size=10G --tmpfs /run:size=64m --tmpfs /cache alpine", {
      config: { HostConfig: { Sysctls: { "net.core.somaxconn": "1024" }, StorageOpt: { size: "10G" }, Tmpfs: { "/run": "size=64m", "/cache": "" } } },
    }],
    ["labels, an empty key kept", "-l a=b --label c --label==x alpine", { config: { Labels: { a: "b", c: "", "": "x" } } }],
    ["the log driver and its options", "--log-opt max-size=10m --log-driver json-file --log-opt max-file=3 alpine", {
      config: { HostConfig: { LogConfig: { Type: "json-file", Config: { "max-size": "10m", "max-file": "3" } } } },
    }],
    ["exposed ports", "--expose 8080 --expose=53/udp alpine", { config: { ExposedPorts: { "8080/tcp": {}, "53/udp": {} } } }],
    ["the entry point as one element", `--entrypoint "/bin/sh -c" alpine`, { config: { Entrypoint: ["/bin/sh -c"] } }],
    ["an empty entry point resets the image's", `--entrypoint "" nginx`, { config: { Entrypoint: [""], Image: "nginx" } }],
    ["attach", "--attach stdout --attach=stderr alpine", { config: { AttachStdout: true, AttachStderr: true } }],
    ["network disabled", "--network-disabled alpine", { config: { NetworkDisabled: true } }],
    ["volume driver", "--volume-driver local alpine", { config: { HostConfig: { VolumeDriver: "local" } } }],
    ["options end at the image", `alpine sh -c "echo hi && sleep 1" -p 80`, { ports: "", cmd: `sh -c 'echo hi && sleep 1' -p 80` }],
    ["-- ends the options", "-d -- -image-", { config: { Image: "-image-" } }],
    ["letters with a value last", "-dp 127.0.0.1:3000:3000 -itv/x:/y -e=A=1 alpine", { ports: "127.0.0.1:3000:3000", binds: "/x:/y", env: "A=1", config: { Tty: true, OpenStdin: true } }],
    ["a switch written =false does nothing", "--privileged=false alpine", { config: { HostConfig: {} } }],
    ["an environment value with a line break stays in the record", `-e 'CERT=a\nb' -e B=1 alpine`, { env: "", config: { Env: ["CERT=a\nb", "B=1"] } }],
  ])("%s", (_, line, expected) => {
    expect(parsed(line)).toMatchObject(expected);
  });

  it.each<[string, string, Record<string, string>]>([
    ["nothing", "", { code: "empty" }],
    ["blanks and a continuation", "   \\\n  ", { code: "empty" }],
    ["docker run alone", "docker run", { code: "empty" }],
    ["another docker command", "docker ps -a", { code: "notRun", part: "docker ps" }],
    ["an unclosed quote", `-e "A=1 alpine`, { code: "unclosedQuote", part: `"A=1 alpine` }],
    ["an unknown option", "--pull always alpine", { code: "unknownFlag", part: "--pull" }],
    ["an unknown option with =", "--isolation=default alpine", { code: "unknownFlag", part: "--isolation" }],
    ["unknown letters together", "-dx alpine", { code: "unknownFlag", part: "-dx" }],
    ["a value missing at the end", "-d --name", { code: "missingValue", part: "--name" }],
    ["a trailing flag", "-p", { code: "missingValue", part: "-p" }],
    ["no image after the options", "-d -it --name web", { code: "noImage" }],
    ["a size that does not read", "-m 512x alpine", { code: "invalidValue", part: "-m", value: "512x" }],
    ["a negative size other than unlimited swap", "--memory-swap -2 alpine", { code: "invalidValue", part: "--memory-swap", value: "-2" }],
    ["a negative memory limit", "-m -1 alpine", { code: "invalidValue", part: "-m", value: "-1" }],
    ["cpus that do not read", "--cpus many alpine", { code: "invalidValue", part: "--cpus", value: "many" }],
    ["an integer with a fraction", "--stop-timeout 1.5 alpine", { code: "invalidValue", part: "--stop-timeout", value: "1.5" }],
    ["a duration that does not read", "--health-interval soon alpine", { code: "invalidValue", part: "--health-interval", value: "soon" }],
    ["an unknown restart policy", "--restart sometimes alpine", { code: "invalidValue", part: "--restart", value: "sometimes" }],
    ["a restart count that does not read", "--restart on-failure:x alpine", { code: "invalidValue", part: "--restart", value: "on-failure:x" }],
    ["a bind mount without source", "--mount type=bind,target=/x alpine", { code: "invalidValue", part: "--mount" }],
    ["an option of another kind of mount", "--mount type=volume,src=v,dst=/v,tmpfs-size=1m alpine", { code: "invalidValue", part: "--mount" }],
    ["a mount option it does not know", "--mount type=volume,dst=/v,volume-colour=red alpine", { code: "invalidValue", part: "--mount", value: "volume-colour=red" }],
    ["a quote out of place in a mount", `--mount 'type=volume,dst=/v,volume-opt=o"x' alpine`, { code: "invalidValue", part: "--mount" }],
    ["a restart count for always", "--restart always:3 alpine", { code: "invalidValue", part: "--restart" }],
    ["port ranges of different lengths", "-p 8000-8002:80-81 alpine", { code: "invalidValue", part: "-p", value: "8000-8002:80-81" }],
    ["a port that is not one", "-p 80:http alpine", { code: "invalidValue", part: "-p" }],
    ["a protocol that does not exist", "-p 80:80/icmp alpine", { code: "invalidValue", part: "-p" }],
    ["an exposed range upside down", "--expose 7002-7000 alpine", { code: "invalidValue", part: "--expose" }],
    ["device permissions that do not exist", "--device /dev/a:/dev/b:rx alpine", { code: "invalidValue", part: "--device" }],
    ["a second network", "--network a --network b alpine", { code: "invalidValue", part: "--network", value: "b" }],
    ["a security option without value", "--security-opt label alpine", { code: "invalidValue", part: "--security-opt" }],
    ["a seccomp profile file", "--security-opt seccomp=./profile.json alpine", { code: "seccompFile", part: "./profile.json" }],
    ["a bind from a relative folder", "-v ./data:/data alpine", { code: "relativePath", part: "./data" }],
    ["a mount from a relative folder", "--mount type=bind,src=../x,dst=/x alpine", { code: "relativePath", part: "../x" }],
    ["a health check turned off and given", "--no-healthcheck --health-cmd true alpine", { code: "invalidValue", part: "--no-healthcheck" }],
    ["a GPU key given twice", "--gpus count=1,count=2 alpine", { code: "invalidValue", part: "--gpus", value: "count=2" }],
    ["a mount without target", "--mount source=/x alpine", { code: "invalidValue", part: "--mount" }],
    ["a ulimit without limits", "--ulimit nofile alpine", { code: "invalidValue", part: "--ulimit" }],
    ["a sysctl without key", "--sysctl =1 alpine", { code: "invalidValue", part: "--sysctl" }],
    ["an attach stream that does not exist", "--attach stdall alpine", { code: "invalidValue", part: "--attach" }],
    ["a switch with another value", "--rm=maybe alpine", { code: "invalidValue", part: "--rm", value: "maybe" }],
    ["a weight device without weight", "--blkio-weight-device /dev/sda alpine", { code: "invalidValue", part: "--blkio-weight-device" }],
    ["a GPU count that does not read", "--gpus count=many alpine", { code: "invalidValue", part: "--gpus" }],
  ])("fails on %s", (_, line, error) => {
    const r = parseDockerRunCommand(line);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error).toMatchObject(error);
  });
});

describe("buildDockerRunCommand", () => {
  const lines = (text: string) => text.split(" \\\n  ");

  it("writes every set value in its order, one piece per line", () => {
    const text = buildDockerRunCommand(
      { name: "web", platform: "linux/amd64" },
      {
        Image: "nginx:latest",
        Hostname: "box",
        User: "app",
        WorkingDir: "/srv",
        Tty: true,
        OpenStdin: true,
        Env: ["A=1", "B=two words"],
        Labels: { tier: "front" },
        Entrypoint: ["/bin/sh", "-c"],
        StopSignal: "SIGINT",
        StopTimeout: 0,
        ExposedPorts: { "80/tcp": {}, "9000/tcp": {} },
        Cmd: ["nginx", "-g", "daemon off;"],
        HostConfig: {
          PortBindings: { "80/tcp": [{ HostIp: "127.0.0.1", HostPort: "8080" }], "53/udp": [{ HostPort: "53" }] },
          Binds: ["/data:/data:ro"],
          NetworkMode: "bridge",
          RestartPolicy: { Name: "on-failure", MaximumRetryCount: 3 },
          Memory: 536870912,
          MemorySwap: 0,
          NanoCpus: 1500000000,
          Privileged: true,
          AutoRemove: true,
          Dns: ["8.8.8.8"],
          CapAdd: ["NET_ADMIN"],
          Tmpfs: { "/run": "size=64m", "/cache": "" },
          ShmSize: 67108864,
        },
      },
    );
    expect(lines(text)).toEqual([
      "docker run",
      "--name web",
      "--platform linux/amd64",
      "-d",
      "--hostname box",
      "--user app",
      "--workdir /srv",
      "-t",
      "-i",
      "-e A=1",
      "-e 'B=two words'",
      "--label tier=front",
      "--entrypoint /bin/sh",
      "--stop-signal SIGINT",
      "--stop-timeout 0",
      "-p 127.0.0.1:8080:80",
      "-p 53:53/udp",
      "-v /data:/data:ro",
      "--network bridge",
      "--restart on-failure:3",
      "--memory 536870912",
      "--cpus 1.5",
      "--privileged",
      "--rm",
      "--dns 8.8.8.8",
      "--cap-add NET_ADMIN",
      "--tmpfs /run:size=64m",
      "--tmpfs /cache",
      "--shm-size 67108864",
      "--expose 9000/tcp",
      // The rest of the entry point goes before the command: the same program, the same arguments.
      "nginx:latest -c nginx -g 'daemon off;'",
    ]);
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ["only -d without values", { Image: "alpine", Memory: 0 }, ["docker run", "-d", "alpine"]],
    ["network none instead of a mode", { Image: "a", NetworkDisabled: true, HostConfig: { NetworkMode: "bridge" } }, ["docker run", "-d", "--network none", "a"]],
    ["no restart for no", { Image: "a", HostConfig: { RestartPolicy: { Name: "no" } } }, ["docker run", "-d", "a"]],
    ["no count without on-failure", { Image: "a", HostConfig: { RestartPolicy: { Name: "always", MaximumRetryCount: 2 } } }, ["docker run", "-d", "--restart always", "a"]],
    ["an env entry with a double quote", { Image: "a", Env: ['Q=say "hi"'] }, ["docker run", "-d", `-e 'Q=say "hi"'`, "a"]],
    ["an env entry with both quotes, run by no shell", { Image: "a", Env: [`N=x" --privileged -e "y'$(id)`] }, ["docker run", "-d", `-e 'N=x" --privileged -e "y'\\''$(id)'`, "a"]],
    ["an entry point reset", { Image: "a", Entrypoint: [""] }, ["docker run", "-d", "--entrypoint ''", "a"]],
    ["an exposed port without bindings", { Image: "a", ExposedPorts: { "80/tcp": {} }, HostConfig: { PortBindings: { "80/tcp": null } } }, ["docker run", "-d", "--expose 80/tcp", "a"]],
    ["an empty host port", { Image: "a", HostConfig: { PortBindings: { "80/tcp": [{ HostPort: "" }] } } }, ["docker run", "-d", "-p :80", "a"]],
    ["an IPv6 host address in brackets", { Image: "a", HostConfig: { PortBindings: { "80/tcp": [{ HostIp: "::1", HostPort: "8080" }] } } }, ["docker run", "-d", "-p '[::1]:8080:80'", "a"]],
    ["swap without a limit", { Image: "a", HostConfig: { MemorySwap: -1 } }, ["docker run", "-d", "--memory-swap -1", "a"]],
  ])("%s", (_, config, expected) => {
    expect(lines(buildDockerRunCommand({ name: "" }, config))).toEqual(expected);
  });
});

describe("round trips through the form", () => {
  // What the form sends for a line, and for the line the form writes back.
  const request = (line: string) => buildCreateRequest(formFromParsed(parsed(line)));

  it.each([
    "--name web -p 8080:80 -p 127.0.0.1:8443:443 -v /srv:/srv:ro -e A=1 -e 'B=two words' --restart on-failure:5 nginx:1.25",
    "--name job -it --rm --init --privileged --read-only -P -w /w -u 1000 -h box --domainname d.example --stop-signal SIGINT --stop-timeout 0 alpine",
    "--name x -m 512m --memory-swap 1g --cpus 1.25 -c 512 --cpuset-cpus 0-1 --pids-limit 50 --shm-size 64m --dns 8.8.8.8 --dns-search a.example --add-host db:10.0.0.2 --cap-add NET_ADMIN --cap-drop MKNOD --tmpfs /run:size=1m alpine",
    `--name cmd --entrypoint /bin/sh -l app=web --mac-address 02:42:ac:11:00:02 --network host --expose 9000 alpine -c "echo hi && sleep 1"`,
    "--name udp -p 53:53/udp -p 8080:80/tcp alpine",
    "--name addr -p [::1]:8080:80 -p 127.0.0.1::9000 -p 443 --memory-swap -1 alpine",
  ])("%s", (line) => {
    const first = request(line);
    const text = buildDockerRunCommand(first.params, first.config);
    expect(request(text)).toEqual(first);
  });
});

describe("colouring of the command editor", () => {
  function colours(lines: string[]): [string, string | null][] {
    const state = dockerRunStreamParser.startState!(2);
    const out: [string, string | null][] = [];
    for (const line of lines) {
      const stream = new StringStream(line, 4, 2);
      while (!stream.eol()) {
        stream.start = stream.pos;
        const style = dockerRunStreamParser.token(stream, state);
        const text = stream.current();
        if (text.trim()) out.push([text, style]);
      }
    }
    return out;
  }

  it("tells keywords, flags, values, the image, strings, comments and continuations apart", () => {
    expect(colours(["# start", `docker run --name=web -p 80:80 -d --restart always \\`, `  -e "A=b c" --cpus 1.5 $IMAGE echo run`])).toEqual([
      ["# start", "comment"],
      ["docker", "keyword"],
      ["run", "keyword"],
      ["--name", "attributeName"],
      ["=", null],
      ["web", "string"],
      ["-p", "attributeName"],
      ["80:80", "string"],
      ["-d", "attributeName"],
      ["--restart", "attributeName"],
      ["always", "atom"],
      ["\\", "meta"],
      ["-e", "attributeName"],
      [`"A=b c"`, "string"],
      ["--cpus", "attributeName"],
      ["1.5", "number"],
      ["$IMAGE", "variableName"],
      ["echo", null],
      ["run", "keyword"],
    ]);
  });

  it("names the first word after run's options the image, and carries a string across lines", () => {
    expect(colours([`docker run -it nginx:latest sh -c 'echo`, `hi'`])).toEqual([
      ["docker", "keyword"],
      ["run", "keyword"],
      ["-it", "attributeName"],
      ["nginx:latest", "typeName"],
      ["sh", null],
      ["-c", "attributeName"],
      ["'echo", "string"],
      ["hi'", "string"],
    ]);
  });
});
