import { describe, expect, it } from "vitest";
import { buildCreateRequest, formFromParsed, formWithClone, initialFormState, portBindingsOf, readJson, type CreateFormState } from "./create-form";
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
    ["8080:80\n9090:80", { "80/tcp": [{ HostPort: "9090" }] }],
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
    expect(next).toMatchObject({ name: "web-clone", platform: "linux/amd64", envText: "KEEP=1", cmdText: `sh -c "echo hi"`, bindsText: "/d:/d", portsText: ":80/tcp" });
    expect(next.config).toMatchObject({ Image: "nginx:1.25", Tty: true, OpenStdin: false, Hostname: "", HostConfig: { Memory: 1024, RestartPolicy: { Name: "always" }, AutoRemove: false } });
    // The same container port, on a host port the engine picks.
    expect(buildCreateRequest(next).config.HostConfig?.PortBindings).toEqual({ "80/tcp": [{ HostPort: "" }] });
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
