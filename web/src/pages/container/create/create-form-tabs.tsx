// The tabbed form over the container-create record.
import { useId } from "react";
import { useTranslation } from "react-i18next";
import { Label } from "../../../components/ui/inputs";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../../components/ui/layout-primitives";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../../components/ui/select";
import type { ImageSummary } from "../../../commands/image";
import type { CreateFormState } from "./create-form";
import type { ContainerCreateConfig, HostConfigRecord } from "./create-types";
import { CheckField, CommaListField, JsonField, LineListField, NumberField, TextAreaField, TextField } from "./form-fields";
import { ImagePicker } from "./image-picker";

const json = (value: unknown) => JSON.stringify(value, null, 2);
const SAMPLES = {
  labels: json({ app: "web", tier: "frontend" }),
  tmpfs: json({ "/run": "rw,noexec,nosuid,size=65536k" }),
  mounts: json([{ Type: "volume", Source: "my-volume", Target: "/data" }]),
  ulimits: json([{ Name: "nofile", Soft: 1024, Hard: 65536 }]),
  sysctls: json({ "net.core.somaxconn": "1024" }),
  storageOpt: json({ size: "10G" }),
  gpus: json([{ Count: -1, Capabilities: [["gpu"]] }]),
  healthcheck: json({ Test: ["CMD-SHELL", "curl -f http://localhost/ || exit 1"], Interval: 30000000000, Timeout: 10000000000, Retries: 3 }),
};

const RESTART_POLICIES = [
  ["no", "restartNo"],
  ["always", "restartAlways"],
  ["unless-stopped", "restartUnlessStopped"],
  ["on-failure", "restartOnFailure"],
] as const;

export interface FormTabsProps {
  form: CreateFormState;
  onChange(next: CreateFormState): void;
  images: ImageSummary[];
}

export function CreateFormTabs({ form, onChange, images }: FormTabsProps) {
  const { t } = useTranslation();
  const f = (key: string) => t(`container.create.field.${key}`);
  const imageId = useId();
  const restartId = useId();
  const c = form.config;
  const h = c.HostConfig ?? {};
  const set = (patch: Partial<CreateFormState>) => onChange({ ...form, ...patch });
  const setConfig = <K extends keyof ContainerCreateConfig>(key: K, value: ContainerCreateConfig[K]) => set({ config: { ...c, [key]: value } });
  const setHost = <K extends string>(key: K, value: HostConfigRecord[K]) => set({ config: { ...c, HostConfig: { ...h, [key]: value } } });
  const text = (key: string) => (h[key] as string | undefined) ?? "";
  const num = (key: string) => h[key] as number | undefined;
  const list = (key: string) => h[key] as string[] | undefined;

  return (
    <Tabs defaultValue="basic" className="flex min-h-0 flex-1 flex-col">
      <TabsList className="w-full justify-start">
        {(["basic", "environment", "volumes", "network", "resources"] as const).map((tab) => (
          <TabsTrigger key={tab} value={tab}>
            {t(`container.create.tab.${tab}`)}
          </TabsTrigger>
        ))}
      </TabsList>
      <div className="min-h-0 flex-1 overflow-y-auto pr-1">
        <TabsContent value="basic" className="grid grid-cols-2 gap-3">
          <TextField label={f("containerName")} hint="(--name) *" value={form.name} placeholder="my-container" onChange={(name) => set({ name })} />
          <div className="flex min-w-0 flex-col gap-1.5">
            <Label htmlFor={imageId} className="text-xs">
              {f("image")}
            </Label>
            <ImagePicker id={imageId} value={c.Image ?? ""} images={images} onChange={(v) => setConfig("Image", v)} />
          </div>
          <TextField label={f("platform")} hint="(--platform)" value={form.platform} placeholder="linux/amd64" onChange={(platform) => set({ platform })} />
          <TextField label={f("hostname")} hint="(-h, --hostname)" value={c.Hostname} placeholder="container-hostname" onChange={(v) => setConfig("Hostname", v)} />
          <TextField label={f("domainName")} hint="(--domainname)" value={c.Domainname} onChange={(v) => setConfig("Domainname", v)} />
          <TextField label={f("user")} hint="(-u, --user)" value={c.User} placeholder="root" onChange={(v) => setConfig("User", v)} />
          <TextField label={f("macAddress")} value={c.MacAddress} placeholder="02:42:ac:11:00:02" onChange={(v) => setConfig("MacAddress", v)} />
          <TextField label={f("workingDir")} hint="(-w, --workdir)" value={c.WorkingDir} placeholder="/app" onChange={(v) => setConfig("WorkingDir", v)} />
          <TextField label={f("stopSignal")} hint="(--stop-signal)" value={c.StopSignal} placeholder="SIGTERM" onChange={(v) => setConfig("StopSignal", v)} />
          <TextField label={f("command")} hint="(CMD)" value={form.cmdText} placeholder="nginx -g daemon off;" onChange={(cmdText) => set({ cmdText })} />
          <div className="col-span-2 grid grid-cols-3 gap-3 py-1">
            <CheckField label={f("tty")} checked={c.Tty} onChange={(v) => setConfig("Tty", v)} />
            <CheckField label={f("interactive")} hint="(-i)" checked={c.OpenStdin} onChange={(v) => setConfig("OpenStdin", v)} />
            <CheckField label={f("privileged")} hint="(--privileged)" checked={h.Privileged} onChange={(v) => setHost("Privileged", v)} />
            <CheckField label={f("autoRemove")} hint="(--rm)" checked={h.AutoRemove} onChange={(v) => setHost("AutoRemove", v)} />
            <CheckField label={f("readOnly")} hint="(--read-only)" checked={h.ReadonlyRootfs} onChange={(v) => setHost("ReadonlyRootfs", v)} />
            <CheckField label={f("init")} hint="(--init)" checked={h.Init as boolean | undefined} onChange={(v) => setHost("Init", v)} />
          </div>
          <div className="flex min-w-0 flex-col gap-1.5">
            <Label htmlFor={restartId} className="text-xs">
              {f("restartPolicy")}
              <span className="ml-1 font-normal text-muted-foreground">(--restart)</span>
            </Label>
            <Select value={h.RestartPolicy?.Name || undefined} onValueChange={(name) => setHost("RestartPolicy", { Name: name })}>
              <SelectTrigger id={restartId}>
                <SelectValue placeholder={f("restartPlaceholder")} />
              </SelectTrigger>
              <SelectContent>
                {RESTART_POLICIES.map(([value, key]) => (
                  <SelectItem key={value} value={value}>
                    {f(key)}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
        </TabsContent>

        <TabsContent value="environment" className="flex flex-col gap-3">
          <TextAreaField label={f("env")} hint="(-e, --env)" rows={8} value={form.envText} placeholder={"NODE_ENV=production\nPORT=3000"} onChange={(envText) => set({ envText })} />
          <JsonField label={f("labels")} hint="(-l, --label)" kind="record" rows={3} value={c.Labels} placeholder={SAMPLES.labels} onChange={(v) => setConfig("Labels", v as Record<string, string>)} />
          <CommaListField label={f("entrypoint")} hint="(--entrypoint)" emptyAbsent value={c.Entrypoint} placeholder="/docker-entrypoint.sh" onChange={(v) => setConfig("Entrypoint", v)} />
          <CommaListField label={f("shell")} hint="(--shell)" emptyAbsent value={c.Shell} placeholder="/bin/sh, -c" onChange={(v) => setConfig("Shell", v)} />
        </TabsContent>

        <TabsContent value="volumes" className="flex flex-col gap-3">
          <TextAreaField label={f("binds")} hint="(-v, --volume)" rows={8} value={form.bindsText} placeholder={"/host/data:/data\n/host/config:/etc/app:ro"} onChange={(bindsText) => set({ bindsText })} />
          <TextField label={f("volumeDriver")} hint="(--volume-driver)" value={text("VolumeDriver")} placeholder="local" onChange={(v) => setHost("VolumeDriver", v)} />
          <JsonField label={f("tmpfs")} kind="record" rows={2} value={h.Tmpfs} placeholder={SAMPLES.tmpfs} onChange={(v) => setHost("Tmpfs", v as Record<string, string>)} />
          <JsonField label={f("mounts")} kind="list" rows={3} value={h.Mounts} placeholder={SAMPLES.mounts} onChange={(v) => setHost("Mounts", v)} />
        </TabsContent>

        <TabsContent value="network" className="flex flex-col gap-3">
          <TextAreaField label={f("ports")} hint="(-p, --publish)" rows={6} value={form.portsText} placeholder={"8080:80/tcp\n443:443/tcp"} onChange={(portsText) => set({ portsText })} />
          <TextField label={f("networkMode")} hint="(--network)" value={h.NetworkMode} placeholder="bridge" onChange={(v) => setHost("NetworkMode", v)} />
          <CommaListField label={f("dns")} hint="(--dns)" value={h.Dns} placeholder="8.8.8.8, 1.1.1.1" onChange={(v) => setHost("Dns", v)} />
          <CommaListField label={f("dnsOptions")} value={list("DnsOptions")} placeholder="ndots:0" onChange={(v) => setHost("DnsOptions", v)} />
          <CommaListField label={f("dnsSearch")} hint="(--dns-search)" value={h.DnsSearch} placeholder="example.com, internal.local" onChange={(v) => setHost("DnsSearch", v)} />
          <LineListField label={f("extraHosts")} hint="(--add-host)" rows={3} trim={false} value={h.ExtraHosts} placeholder={"myhost:192.168.1.10\ndb.local:10.0.0.5"} onChange={(v) => setHost("ExtraHosts", v)} />
          <div className="grid grid-cols-2 gap-3">
            <CheckField label={f("networkDisabled")} hint="(--network none)" checked={c.NetworkDisabled} onChange={(v) => setConfig("NetworkDisabled", v)} />
            <CheckField label={f("publishAll")} hint="(-P)" checked={h.PublishAllPorts} onChange={(v) => setHost("PublishAllPorts", v)} />
          </div>
        </TabsContent>

        <TabsContent value="resources" className="grid grid-cols-2 gap-3">
          <NumberField label={f("memory")} hint="(-m, --memory)" value={h.Memory} placeholder="536870912" onChange={(v) => setHost("Memory", v)} />
          <NumberField label={f("memorySwap")} hint="(--memory-swap)" value={h.MemorySwap} placeholder="1073741824" onChange={(v) => setHost("MemorySwap", v)} />
          <NumberField label={f("cpuShares")} hint="(--cpu-shares)" value={h.CpuShares} placeholder="1024" onChange={(v) => setHost("CpuShares", v)} />
          <NumberField label={f("nanoCpus")} hint="(--cpus)" value={h.NanoCpus} placeholder="1000000000" onChange={(v) => setHost("NanoCpus", v)} />
          <NumberField label={f("cpuPeriod")} value={h.CpuPeriod} placeholder="100000" onChange={(v) => setHost("CpuPeriod", v)} />
          <NumberField label={f("cpuQuota")} value={h.CpuQuota} placeholder="50000" onChange={(v) => setHost("CpuQuota", v)} />
          <TextField label={f("cpusetCpus")} hint="(--cpuset-cpus)" value={h.CpusetCpus} placeholder="0-3" onChange={(v) => setHost("CpusetCpus", v)} />
          <TextField label={f("cpusetMems")} value={h.CpusetMems} placeholder="0" onChange={(v) => setHost("CpusetMems", v)} />
          <NumberField label={f("pidsLimit")} hint="(--pids-limit)" value={h.PidsLimit} placeholder="100" onChange={(v) => setHost("PidsLimit", v)} />
          <NumberField label={f("shmSize")} value={h.ShmSize} placeholder="67108864" onChange={(v) => setHost("ShmSize", v)} />
          <CommaListField label={f("capAdd")} hint="(--cap-add)" value={h.CapAdd} placeholder="NET_ADMIN, SYS_TIME" onChange={(v) => setHost("CapAdd", v)} />
          <CommaListField label={f("capDrop")} hint="(--cap-drop)" value={h.CapDrop} placeholder="MKNOD, NET_RAW" onChange={(v) => setHost("CapDrop", v)} />
          <div className="col-span-2 grid gap-3">
            <LineListField label={f("securityOpt")} rows={3} trim value={h.SecurityOpt} placeholder="label=disable" onChange={(v) => setHost("SecurityOpt", v)} />
            <JsonField label={f("ulimits")} kind="list" rows={3} value={h.Ulimits} placeholder={SAMPLES.ulimits} onChange={(v) => setHost("Ulimits", v)} />
            <JsonField label={f("sysctls")} kind="record" rows={3} value={h.Sysctls} placeholder={SAMPLES.sysctls} onChange={(v) => setHost("Sysctls", v)} />
            <JsonField label={f("storageOpt")} kind="record" rows={2} value={h.StorageOpt} placeholder={SAMPLES.storageOpt} onChange={(v) => setHost("StorageOpt", v)} />
          </div>
          <TextField label={f("ipcMode")} value={text("IpcMode")} placeholder="private" onChange={(v) => setHost("IpcMode", v)} />
          <TextField label={f("pidMode")} value={text("PidMode")} placeholder="host" onChange={(v) => setHost("PidMode", v)} />
          <TextField label={f("utsMode")} value={text("UTSMode")} placeholder="host" onChange={(v) => setHost("UTSMode", v)} />
          <TextField label={f("userns")} value={text("UsernsMode")} placeholder="host" onChange={(v) => setHost("UsernsMode", v)} />
          <TextField label={f("cgroupns")} value={text("CgroupnsMode")} placeholder="private" onChange={(v) => setHost("CgroupnsMode", v)} />
          <TextField label={f("cgroupParent")} value={text("CgroupParent")} placeholder="/docker/my-cgroup" onChange={(v) => setHost("CgroupParent", v)} />
          <TextField label={f("runtime")} value={text("Runtime")} placeholder="runc" onChange={(v) => setHost("Runtime", v)} />
          <NumberField label={f("blkioWeight")} value={num("BlkioWeight")} placeholder="500" onChange={(v) => setHost("BlkioWeight", v)} />
          <NumberField label={f("memorySwappiness")} value={num("MemorySwappiness")} placeholder="60" onChange={(v) => setHost("MemorySwappiness", v)} />
          <NumberField label={f("oomScoreAdj")} value={num("OomScoreAdj")} placeholder="0" onChange={(v) => setHost("OomScoreAdj", v)} />
          <div className="col-span-2 grid gap-3">
            <CheckField label={f("oomKillDisable")} checked={h.OomKillDisable as boolean | undefined} onChange={(v) => setHost("OomKillDisable", v)} />
            <JsonField label={f("deviceRequests")} kind="list" rows={3} value={h.DeviceRequests} placeholder={SAMPLES.gpus} onChange={(v) => setHost("DeviceRequests", v)} />
            <JsonField label={f("healthcheck")} kind="record" rows={4} emptyAbsent value={c.Healthcheck} placeholder={SAMPLES.healthcheck} onChange={(v) => setConfig("Healthcheck", v as ContainerCreateConfig["Healthcheck"])} />
          </div>
        </TabsContent>
      </div>
    </Tabs>
  );
}
