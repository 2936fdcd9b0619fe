import { describe, expect, it } from "vitest";
import { essence } from "../../../test/create-request";
import { buildCreateRequest, formFromParsed, formWithClone, initialFormState, portBindingsOf, readJson, type CreateFormState } from "./create-form";
import { buildDockerRunCommand } from "./docker-run-build";
import { parseDockerRunCommand } from "./docker-run-parse";

const form = (patch: Partial<CreateFormState> = {}): CreateFormState => ({ ...initialFormState(), name: "web", ...patch });

describe("the record a form sends", () => {
  it("sends the defaults without empty entry point and shell, which would replace the image's", () => {
    const { params, config } = buildCreateRequest(form({ config: { ...initialFormState().config, Image: "nginx" } }));
    expect(params).toEqual({ name: "web" });
    expect(config).not.toHaveProperty("Entrypoint");
    expect(config).not.toHaveProperty("Shell");
    expect(config).toMatchObject({ Image: "nginx", AttachStdout: true, AttachStderr: true, Cmd: [], Env: [], HostConfig: { Binds: [], PortBindings: {} } });
  });

  it("keeps a name with blanks around it and sends the platform only when given", () => {
    expect(buildCreateRequest(form({ name: "  web  " })).params).toEqual({ name: "  web  " });
    expect(buildCreateRequest(form({ platform: "linux/arm64" })).params).toEqual({ name: "web", platform: "linux/arm64" });
  });

  it.each<[string, Partial<CreateFormState>, Record<string, unknown>]>([
    ["environment lines, blank ones dropped, not trimmed", { envText: "A=1\n\n  B=2 \n" }, { Env: ["A=1", "  B=2 "] }],
    ["the command split into words", { cmdText: "nginx -g daemon off;" }, { Cmd: ["nginx", "-g", "daemon", "off;"] }],
    ["quotes group a command word", { cmdText: `sh -c "echo hi && sleep 1"` }, { Cmd: ["sh", "-c", "echo hi && sleep 1"] }],
    ["binds per line", { bindsText: "/a:/a\n\n/b:/b:ro" }, { HostConfig: { Binds: ["/a:/a", "/b:/b:ro"] } }],
    ["a path alone is an anonymous volume", { bindsText: "/data\nname:/x" }, { Volumes: { "/data": {} }, HostConfig: { Binds: ["name:/x"] } }],
    ["blank texts keep the record's own lists", { envText: "  ", config: { ...initialFormState().config, Env: ["K=v"] } }, { Env: ["K=v"] }],
  ])("%s", (_, patch, expected) => {
    expect(buildCreateRequest(form(patch)).config).toMatchObject(expected);
  });

  it.each<[string, Record<string, unknown>]>([
    ["8080:80", { "80/tcp": [{ HostPort: "8080" }] }],
    ["53:53/udp", { "53/udp": [{ HostPort: "53" }] }],
    ["80", { "80/tcp": [{ HostPort: "" }] }],
    ["53/udp", { "53/udp": [{ HostPort: "" }] }],
    ["127.0.0.1:", {}],
    [" 8080 : 80 ", { "80/tcp": [{ HostPort: "8080" }] }],
    ["127.0.0.1:8080:80", { "80/tcp": [{ HostIp: "127.0.0.1", HostPort: "8080" }] }],
    ["[::1]:8080:80/tcp", { "80/tcp": [{ HostIp: "::1", HostPort: "8080" }] }],
    [":80/tcp", { "80/tcp": [{ HostPort: "" }] }],
    // Every binding of a port is kept, as -p 8080:80 -p 9090:80 publishes both.
    ["8080:80\n9090:80", { "80/tcp": [{ HostPort: "8080" }, { HostPort: "9090" }] }],
    ["50000-50002:50000-50002/UDP", { "50000/udp": [{ HostPort: "50000" }], "50001/udp": [{ HostPort: "50001" }], "50002/udp": [{ HostPort: "50002" }] }],
    ["8000-8010:80", { "80/tcp": [{ HostPort: "8000-8010" }] }],
    ["7000-7001", { "7000/tcp": [{ HostPort: "" }], "7001/tcp": [{ HostPort: "" }] }],
    ["::1:8080:80", { "80/tcp": [{ HostIp: "::1", HostPort: "8080" }] }],
    ["8000-8002:80-81", {}],
  ])("the port line %j", (text, expected) => {
    expect(portBindingsOf(text)).toEqual(expected);
  });

  it("exposes every published port, as the engine publishes only exposed ones", () => {
    const { config } = buildCreateRequest(form({ portsText: "8080:80\n53:53/udp" }));
    expect(config.ExposedPorts).toEqual({ "80/tcp": {}, "53/udp": {} });
  });
});

describe("a pasted command and a clone", () => {
  it("replaces the whole form with a pasted command, values it does not carry becoming absent", () => {
    const r = parseDockerRunCommand("-p 80:80 -e A=1 alpine sleep 10");
    if (!r.ok) throw new Error("did not parse");
    const next = formFromParsed(r.value);
    expect(next).toMatchObject({ name: "", platform: "", envText: "A=1", portsText: "80:80", cmdText: "sleep 10", bindsText: "" });
    expect(next.config.AttachStdout).toBeUndefined();
    expect(buildCreateRequest(next).config).toMatchObject({ Image: "alpine", Env: ["A=1"], Cmd: ["sleep", "10"] });
  });

  it("lays a container's record over the form", () => {
    const before = form({ name: "typed", envText: "KEEP=1", platform: "linux/amd64" });
    const next = formWithClone(before, {
      Name: "/web",
      Config: { Image: "nginx:1.25", Cmd: ["sh", "-c", "echo hi"], Tty: true },
      HostConfig: { PortBindings: { "80/tcp": [{ HostPort: "8080" }] }, Binds: ["/d:/d"], Memory: 1024, RestartPolicy: { Name: "always" } },
    });
    expect(next).toMatchObject({ name: "web-clone", platform: "linux/amd64", envText: "KEEP=1", cmdText: "sh -c 'echo hi'", bindsText: "/d:/d", portsText: ":80/tcp" });
    expect(next.config).toMatchObject({ Image: "nginx:1.25", Tty: true, OpenStdin: false, Hostname: "", HostConfig: { Memory: 1024, RestartPolicy: { Name: "always" }, AutoRemove: false } });
    // The same container port, on a host port the engine picks.
    expect(buildCreateRequest(next).config.HostConfig?.PortBindings).toEqual({ "80/tcp": [{ HostPort: "" }] });
  });
});

describe("a clone of a container", () => {
  const source = {
    Name: "/db",
    Config: {
      Image: "postgres:16",
      Hostname: "3f2a1b4c5d6e",
      Env: ["POSTGRES_PASSWORD=x", "PEM=-----BEGIN-----\nabc"],
      Entrypoint: ["docker-entrypoint.sh"],
      Healthcheck: { Test: ["CMD-SHELL", "pg_isready"], Interval: 10e9 },
      Labels: { tier: "db" },
      Volumes: { "/var/lib/postgresql/data": {} },
      StopSignal: "SIGINT",
      StopTimeout: null,
    },
    HostConfig: {
      PortBindings: { "5432/tcp": [{ HostIp: "127.0.0.1", HostPort: "5432" }, { HostIp: "::1", HostPort: "15432" }], "9187/tcp": null },
      Sysctls: { "net.core.somaxconn": "1024" },
      Devices: [{ PathOnHost: "/dev/fuse", PathInContainer: "/dev/fuse", CgroupPermissions: "rwm" }],
      Ulimits: [{ Name: "nofile", Soft: 1024, Hard: 2048 }],
      LogConfig: { Type: "json-file", Config: { "max-size": "10m" } },
      Mounts: [{ Type: "tmpfs", Target: "/run", TmpfsOptions: { SizeBytes: 1048576 } }],
      SecurityOpt: ["no-new-privileges"],
      IpcMode: "private",
      DeviceRequests: [{ Driver: "", Count: -1, DeviceIDs: null, Capabilities: [["gpu"]], Options: {} }],
      Links: ["/cache:/db/redis"],
      ShmSize: 268435456,
      Dns: null,
    },
  };

  it("keeps every setting the form holds, and the hostname of the container it copies", () => {
    const next = formWithClone(form({ config: { ...initialFormState().config, HostConfig: { ...initialFormState().config.HostConfig, Dns: ["9.9.9.9"] } } }), source);
    const { config } = buildCreateRequest(next);
    expect(config).toMatchObject({
      Hostname: "3f2a1b4c5d6e",
      Env: source.Config.Env,
      Entrypoint: ["docker-entrypoint.sh"],
      Healthcheck: source.Config.Healthcheck,
      Labels: { tier: "db" },
      Volumes: source.Config.Volumes,
      StopSignal: "SIGINT",
      HostConfig: {
        ...source.HostConfig,
        // Host ports the engine chooses, at the addresses of the container's own bindings.
        PortBindings: { "5432/tcp": [{ HostIp: "127.0.0.1", HostPort: "" }, { HostIp: "::1", HostPort: "" }] },
        Links: ["cache:redis"],
        // A value the record leaves out keeps what the form had.
        Dns: ["9.9.9.9"],
      },
    });
    // A port the container only exposes stays only exposed.
    expect(config.HostConfig?.PortBindings).not.toHaveProperty("9187/tcp");
    expect(next.envText).toBe("");
    expect(config).not.toHaveProperty("StopTimeout");
  });

  it("keeps every one of those settings through Edit and Apply of its command line", () => {
    const cloned = buildCreateRequest(formWithClone(initialFormState(), source));
    const parsed = parseDockerRunCommand(buildDockerRunCommand(cloned.params, cloned.config));
    if (!parsed.ok) throw new Error(JSON.stringify(parsed.error));
    expect(essence(buildCreateRequest(formFromParsed(parsed.value)))).toEqual(essence(cloned));
  });
});

describe("JSON fields", () => {
  it.each<[string, "record" | "list", unknown]>([
    ["", "record", {}],
    ["", "list", []],
    [`{"a": "b"}`, "record", { a: "b" }],
    [`{"a": 1}`, "record", { a: 1 }],
    ["[1]", "list", [1]],
  ])("reads %j as a %s", (text, kind, value) => {
    expect(readJson(text, kind)).toEqual({ ok: true, value });
  });

  it.each<[string, "record" | "list"]>([
    [`{"a":`, "record"],
    ["[1]", "record"],
    ["{}", "list"],
    ["null", "record"],
  ])("keeps the last good value for %j (%s)", (text, kind) => {
    expect(readJson(text, kind)).toEqual({ ok: false });
  });
});
