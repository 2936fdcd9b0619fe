// The debug page ("/k8s/debug"): forwards a debugger port of a pod container to the loopback
// interface, lists the sessions (polled every 3 s, with the DNS names of their forwards) and
// copies a session's attach configuration or its connection parameters.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Copy } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../commands/errors";
import type { K8sDebugSession } from "../../commands/generated/types";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { SearchableSelect, type SelectOption } from "../../components/searchable-select";
import { Badge } from "../../components/ui/badge";
import { Button } from "../../components/ui/button";
import { Card } from "../../components/ui/card";
import { Input, Label } from "../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { copyText } from "../../lib/clipboard";
import { useAppStore } from "../../stores/app";
import {
  CUSTOM_PRESET,
  DEBUG_PRESETS,
  connectionParams,
  containerChoices,
  keptContainer,
  podValue,
  readDebugPort,
  sessionDomain,
  splitPodValue,
} from "./debug-rules";

const POLL_MS = 3000;

function SessionCard({ session, onStop }: { session: K8sDebugSession; onStop(id: string): void }) {
  const { t } = useTranslation("kubernetes");
  const dns = useAppStore.use.k8sDnsStatus();
  const domain = sessionDomain(session, dns);
  const active = session.status === "active";
  const ended = session.status === "ended";
  const copy = (text: string, done: string) =>
    void copyText(text).then(
      () => toast.success(t(done)),
      (error: unknown) => toast.error(getErrorMessage(error)),
    );
  return (
    <Card className="gap-2 p-3" data-testid="debug-session" data-session-id={session.sessionId}>
      <div className="flex items-center gap-2">
        <span className="font-mono text-sm">{session.podName}</span>
        <Badge variant="outline">{session.preset.name}</Badge>
        <Badge variant={active ? "default" : "outline"} data-testid="debug-status">
          {session.status}
        </Badge>
        <Button size="sm" variant="outline" className="ml-auto h-7 px-2" onClick={() => onStop(session.sessionId)} data-testid="debug-stop">
          {active ? t("debug.stopSession") : t("debug.dismissSession")}
        </Button>
      </div>
      {ended ? (
        <p className="text-sm text-destructive">{t("debug.sessionEnded")}</p>
      ) : (
        <>
          <p className="text-sm" data-testid="debug-address">
            {t("debug.sessionActive")}: localhost:{session.localPort}
            {domain && (
              <span className="text-muted-foreground">
                {" "}
                ({domain}:{session.localPort})
              </span>
            )}
          </p>
          <div className="flex gap-2">
            <Button size="sm" variant="outline" onClick={() => copy(session.launchConfig, "debug.copiedLaunchJson")} data-testid="debug-copy-launch">
              <Copy />
              {t("debug.copyLaunchJson")}
            </Button>
            <Button
              size="sm"
              variant="outline"
              onClick={() => copy(connectionParams(session, domain, t), "debug.copiedParams")}
              data-testid="debug-copy-params"
            >
              <Copy />
              {t("debug.copyParams")}
            </Button>
          </div>
          <pre className="max-h-48 overflow-auto rounded-md bg-muted p-2 font-mono text-xs" data-testid="debug-launch-config">
            {session.launchConfig}
          </pre>
        </>
      )}
    </Card>
  );
}

export default function DebugPage() {
  const { t } = useTranslation("kubernetes");
  const clusterId = useAppStore.use.currentK8sClusterId();
  const namespace = useAppStore.use.currentK8sNamespace();
  const pods = useAppStore.use.k8sPods();
  const ports = useAppStore.use.k8sDebugContainerPorts();
  const sessions = useAppStore.use.k8sDebugSessions();

  const [pod, setPod] = useState("");
  const [container, setContainer] = useState("");
  const [preset, setPreset] = useState(DEBUG_PRESETS[0].name);
  const [debugPort, setDebugPort] = useState(String(DEBUG_PRESETS[0].port));
  const [remotePath, setRemotePath] = useState(DEBUG_PRESETS[0].path);
  const [busy, setBusy] = useState(false);

  const refreshSessions = useCallback(async () => {
    const store = useAppStore.getState();
    await Promise.all([store.fetchDebugSessions(), store.fetchDnsStatus()]);
  }, []);

  useEffect(() => {
    if (!clusterId || !namespace) return;
    void useAppStore.getState().fetchK8sPods();
    void refreshSessions();
  }, [clusterId, namespace, refreshSessions]);

  useEffect(() => {
    const timer = window.setInterval(() => void refreshSessions(), POLL_MS);
    return () => window.clearInterval(timer);
  }, [refreshSessions]);

  useEffect(() => {
    if (!pod) return;
    const { namespace: ns, name } = splitPodValue(pod);
    void useAppStore.getState().fetchContainerPorts(ns, name);
  }, [pod]);

  const podOptions = useMemo<SelectOption[]>(() => pods.map((p) => ({ value: podValue(p), label: p.name })), [pods]);
  const selectedPod = useMemo(() => pods.find((p) => podValue(p) === pod), [pods, pod]);
  const choices = useMemo(() => containerChoices(ports, selectedPod), [ports, selectedPod]);
  useEffect(() => setContainer((current) => keptContainer(current, choices)), [choices]);

  const choosePreset = (name: string) => {
    setPreset(name);
    const defaults = DEBUG_PRESETS.find((p) => p.name === name);
    if (!defaults) return;
    setDebugPort(String(defaults.port));
    setRemotePath(defaults.path);
  };

  const start = async () => {
    const { namespace: ns, name } = splitPodValue(pod);
    const port = readDebugPort(debugPort);
    if (!ns || !name || port === null) {
      toast.error(t("debug.invalidPort"));
      return;
    }
    setBusy(true);
    try {
      const store = useAppStore.getState();
      await store.startDebugSession(ns, name, container, preset, port, remotePath);
      await store.fetchDnsStatus();
      toast.success(t("debug.sessionStarted"));
    } catch (error) {
      toast.error(t("debug.startFailed", { error: getErrorMessage(error) }));
    } finally {
      setBusy(false);
    }
  };

  const stop = async (sessionId: string) => {
    try {
      const store = useAppStore.getState();
      await store.stopDebugSession(sessionId);
      await store.fetchDnsStatus();
      toast.success(t("debug.sessionStopped"));
    } catch (error) {
      toast.error(t("debug.stopFailed", { error: getErrorMessage(error) }));
    }
  };

  if (!clusterId) {
    return (
      <PageContainer className="items-center justify-center">
        <p className="text-muted-foreground">{t("cluster.connect")}</p>
      </PageContainer>
    );
  }

  return (
    <PageContainer className="gap-4 overflow-auto">
      <div className="flex items-center justify-between gap-3">
        <h1 className="text-xl font-semibold tracking-tight">{t("debug.title")}</h1>
        <RefreshButton onRefresh={refreshSessions} />
      </div>
      <Card className="grid gap-3 p-4 sm:grid-cols-2">
        <div className="grid gap-1.5">
          <Label htmlFor="debug-pod">{t("debug.targetPod")}</Label>
          <SearchableSelect
            id="debug-pod"
            ariaLabel={t("debug.targetPod")}
            value={pod}
            options={podOptions}
            placeholder={t("debug.selectPod")}
            emptyText={t("portForward.noTargets")}
            onChange={setPod}
          />
        </div>
        <div className="grid gap-1.5">
          <Label htmlFor="debug-container">{t("debug.container")}</Label>
          <Select value={container} onValueChange={setContainer}>
            <SelectTrigger id="debug-container" data-testid="debug-container">
              <SelectValue placeholder={t("debug.selectContainer")} />
            </SelectTrigger>
            <SelectContent>
              {choices.map((c) => (
                <SelectItem key={c} value={c}>
                  {c}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
        <div className="grid gap-1.5">
          <Label htmlFor="debug-preset">{t("debug.preset")}</Label>
          <Select value={preset} onValueChange={choosePreset}>
            <SelectTrigger id="debug-preset" data-testid="debug-preset">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {DEBUG_PRESETS.map((p) => (
                <SelectItem key={p.name} value={p.name}>
                  {p.name}
                </SelectItem>
              ))}
              <SelectItem value={CUSTOM_PRESET}>{t("debug.custom")}</SelectItem>
            </SelectContent>
          </Select>
        </div>
        <div className="grid gap-1.5">
          <Label htmlFor="debug-port">{t("debug.debugPort")}</Label>
          <Input id="debug-port" type="number" value={debugPort} onChange={(e) => setDebugPort(e.target.value)} data-testid="debug-port" />
        </div>
        <div className="grid gap-1.5 sm:col-span-2">
          <Label htmlFor="debug-path">{t("debug.remotePath")}</Label>
          <Input id="debug-path" value={remotePath} onChange={(e) => setRemotePath(e.target.value)} data-testid="debug-path" />
        </div>
        <div className="sm:col-span-2">
          <Button onClick={() => void start()} disabled={!pod || !container || busy} data-testid="debug-start">
            {t("debug.startSession")}
          </Button>
        </div>
      </Card>
      {sessions.length > 0 ? (
        <div className="grid gap-2">
          <h2 className="text-lg font-semibold">{t("debug.activeSessions")}</h2>
          {sessions.map((s) => (
            <SessionCard key={s.sessionId} session={s} onStop={(id) => void stop(id)} />
          ))}
        </div>
      ) : (
        <p className="py-8 text-center text-muted-foreground">{t("debug.noSessions")}</p>
      )}
    </PageContainer>
  );
}
