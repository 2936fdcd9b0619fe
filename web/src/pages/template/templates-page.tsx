// Reusable container configurations and compose files, kept in the application database
// and deployed from here. Stack templates show only while the connection runs compose.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Layers, LayoutTemplate, Plus, Search } from "lucide-react";
import { toast } from "sonner";
import { TEMPLATE_CATEGORIES } from "../../components/category-picker";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { Button } from "../../components/ui/button";
import { Input } from "../../components/ui/inputs";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../components/ui/layout-primitives";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../components/ui/menus";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { getErrorMessage } from "../../commands/errors";
import { getInstance } from "../../db/database";
import { createStackTemplateService, type StackTemplate } from "../../db/stack-template-service";
import { createTemplateService, type ContainerTemplate } from "../../db/template-service";
import { useAppStore } from "../../stores/app";
import { StackDeployDialog } from "./stack-deploy-dialog";
import { StackFormDialog, type StackDraft } from "./stack-form-dialog";
import { TemplateCardShell } from "./template-card";
import { TemplateDeleteDialog } from "./template-delete-dialog";
import { TemplateDeployDialog } from "./template-deploy-dialog";
import { TemplateFormDialog, type TemplateDraft } from "./template-form-dialog";
import { byPinThenUpdate, stackMatches, templateMatches } from "./template-rules";

type Open =
  | { kind: "none" }
  | { kind: "form"; template?: ContainerTemplate }
  | { kind: "stackForm"; stack?: StackTemplate }
  | { kind: "deploy"; template: ContainerTemplate }
  | { kind: "stackDeploy"; stack: StackTemplate }
  | { kind: "delete"; template: ContainerTemplate }
  | { kind: "stackDelete"; stack: StackTemplate };

const stacks = async () => createStackTemplateService(await getInstance());

function Figure({ label, value }: { label: string; value: number }) {
  return (
    <div className="rounded-xl border bg-card p-4">
      <div className="text-sm text-muted-foreground">{label}</div>
      <div className="text-2xl font-semibold" data-figure={label}>
        {value}
      </div>
    </div>
  );
}

function Empty({ icon, title, text, action, onAction }: { icon: React.ReactNode; title: string; text: string; action: string; onAction(): void }) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 rounded-xl border p-10 text-center text-muted-foreground">
      {icon}
      <div className="font-medium text-foreground">{title}</div>
      <p className="text-sm">{text}</p>
      <Button size="sm" onClick={onAction}>
        {action}
      </Button>
    </div>
  );
}

export default function TemplatesPage() {
  const { t } = useTranslation();
  const db = useAppStore.use.dbInstance();
  const cliInstalled = useAppStore.use.isDockerCliInstalled();
  const context = useAppStore.use.currentRuntimeContext();
  const composeAvailable = context ? context.composeSupported : true;

  const [templates, setTemplates] = useState<ContainerTemplate[]>([]);
  const [stackList, setStackList] = useState<StackTemplate[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState("all");
  const [tab, setTab] = useState("container");
  const [open, setOpen] = useState<Open>({ kind: "none" });
  const close = () => setOpen({ kind: "none" });
  const service = useMemo(() => createTemplateService(db), [db]);

  const loadTemplates = useCallback(async () => {
    try {
      setTemplates((await service.getTemplates()).templates);
    } catch (error) {
      console.error("Failed to fetch templates", error);
      toast.error(`${t("common.loading")} ${getErrorMessage(error)}`);
    }
  }, [service, t]);
  const loadStacks = useCallback(async () => {
    try {
      setStackList(await (await stacks()).getAll());
    } catch (error) {
      console.error("Failed to fetch stack templates", error);
    }
  }, []);
  const reload = useCallback(() => Promise.all([loadTemplates(), composeAvailable ? loadStacks() : Promise.resolve()]), [loadTemplates, loadStacks, composeAvailable]);

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      void reload().finally(() => setLoaded(true));
      return;
    }
    if (composeAvailable) void loadStacks();
    else {
      setStackList([]);
      setTab((current) => (current === "stack" ? "container" : current));
    }
    // The first load also runs on a later database handle; compose's change only touches stacks.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [composeAvailable]);
  useEffect(() => {
    if (!first.current) void loadTemplates();
  }, [loadTemplates]);

  const shownTemplates = useMemo(() => byPinThenUpdate(templates.filter((x) => templateMatches(x, search, category))), [templates, search, category]);
  const shownStacks = useMemo(() => byPinThenUpdate(stackList.filter((x) => stackMatches(x, search, category))), [stackList, search, category]);
  const stackFigures = composeAvailable ? stackList : [];

  const saveTemplate = async (draft: TemplateDraft, id?: string) => {
    try {
      if (id) await service.updateTemplate({ id, metadata: draft.metadata, config: draft.config });
      else await service.createTemplate(draft.metadata, draft.config);
      toast.success(id ? t("template.form.updateSuccess") : t("template.form.createSuccess"));
      await loadTemplates();
      close();
    } catch (error) {
      console.error("Failed to save template", error);
      toast.error(id ? t("template.form.updateFailed") : t("template.form.createFailed"));
    }
  };
  const saveStack = async (draft: StackDraft, id?: string) => {
    try {
      const svc = await stacks();
      if (id) await svc.update({ id, metadata: draft.metadata, composeContent: draft.composeContent }, draft.services);
      else await svc.create({ metadata: draft.metadata, composeContent: draft.composeContent }, draft.services);
      toast.success(id ? t("stack.form.updateSuccess") : t("stack.form.createSuccess"));
      await loadStacks();
      close();
    } catch (error) {
      console.error("Failed to save stack template", error);
      toast.error(id ? t("stack.form.updateFailed") : t("stack.form.createFailed"));
    }
  };
  const attempt = async (work: () => Promise<unknown>, after: () => Promise<unknown>, success?: string, failure?: string) => {
    try {
      await work();
      if (success) toast.success(success);
      await after();
    } catch (error) {
      toast.error(failure ?? getErrorMessage(error));
    }
  };
  // The container or project exists by now: a count that cannot be written is only logged,
  // since a retry would deploy it again.
  const counted = async (count: () => Promise<void>, after: () => Promise<unknown>) => {
    try {
      await count();
    } catch (error) {
      console.warn("The deployment succeeded but its use count was not saved", error);
      toast.warning(t("template.deploy.countNotSaved"));
    }
    await after();
  };

  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <div className="flex items-center justify-between pt-1">
        <h1 className="text-xl font-semibold tracking-tight">{t("template.title")}</h1>
        <div className="flex items-center gap-2">
          <RefreshButton onRefresh={reload} />
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button size="sm">
                <Plus /> {t("common.create")}
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              <DropdownMenuItem onSelect={() => setOpen({ kind: "form" })}>{t("template.createTemplate")}</DropdownMenuItem>
              {composeAvailable && <DropdownMenuItem onSelect={() => setOpen({ kind: "stackForm" })}>{t("stack.createStack")}</DropdownMenuItem>}
            </DropdownMenuContent>
          </DropdownMenu>
        </div>
      </div>

      <div className={`grid gap-3 ${composeAvailable ? "grid-cols-2 lg:grid-cols-4" : "grid-cols-3"}`}>
        <Figure label={t("template.totalTemplates")} value={templates.length} />
        {composeAvailable && <Figure label={t("stack.totalStacks")} value={stackList.length} />}
        <Figure label={t("template.pinnedTemplates")} value={templates.filter((x) => x.pinned).length + stackFigures.filter((x) => x.pinned).length} />
        <Figure label={t("template.recentlyUsed")} value={templates.filter((x) => x.stats.lastUsedAt).length + stackFigures.filter((x) => x.stats.lastUsedAt).length} />
      </div>

      <div className="flex items-center gap-2">
        <div className="relative flex-1">
          <Search className="absolute top-2.5 left-2.5 size-4 text-muted-foreground" />
          <Input className="pl-8" value={search} placeholder={t("template.searchPlaceholder")} onChange={(e) => setSearch(e.target.value)} />
        </div>
        <Select value={category} onValueChange={setCategory}>
          <SelectTrigger className="w-[180px]" aria-label={t("template.fields.category")}>
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="all">{t("template.categories.all")}</SelectItem>
            {TEMPLATE_CATEGORIES.map((c) => (
              <SelectItem key={c} value={c}>
                {t(`template.categories.${c}`)}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </div>

      <Tabs value={tab} onValueChange={setTab}>
        <TabsList>
          <TabsTrigger value="container">
            {t("template.containerTemplates")} ({shownTemplates.length})
          </TabsTrigger>
          {composeAvailable && (
            <TabsTrigger value="stack">
              {t("stack.stackTemplates")} ({shownStacks.length})
            </TabsTrigger>
          )}
        </TabsList>
        <TabsContent value="container" className="pt-3">
          {!loaded ? (
            <div className="text-sm text-muted-foreground">{t("common.loading")}</div>
          ) : shownTemplates.length === 0 ? (
            <Empty
              icon={<LayoutTemplate className="size-12 opacity-40" />}
              title={t("template.noTemplates")}
              text={t("template.noTemplatesDesc")}
              action={t("template.createFirst")}
              onAction={() => setOpen({ kind: "form" })}
            />
          ) : (
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
              {shownTemplates.map((tpl) => (
                <TemplateCardShell
                  key={tpl.id}
                  metadata={tpl.metadata}
                  pinned={tpl.pinned}
                  deployCount={tpl.stats.deployCount}
                  stack={false}
                  subtitle={<span className="block truncate font-mono" title={tpl.config.Image}>{tpl.config.Image || t("template.noImage")}</span>}
                  actions={{
                    onEdit: () => setOpen({ kind: "form", template: tpl }),
                    onDeploy: () => setOpen({ kind: "deploy", template: tpl }),
                    onDuplicate: () => void attempt(() => service.duplicateTemplate(tpl.id), loadTemplates, t("template.duplicate.success"), t("template.duplicate.failed")),
                    onTogglePin: () => void attempt(() => service.updateTemplate({ id: tpl.id, pinned: !tpl.pinned }), loadTemplates),
                    onDelete: () => setOpen({ kind: "delete", template: tpl }),
                  }}
                />
              ))}
            </div>
          )}
        </TabsContent>
        {composeAvailable && (
          <TabsContent value="stack" className="pt-3">
            {!loaded ? (
              <div className="text-sm text-muted-foreground">{t("common.loading")}</div>
            ) : shownStacks.length === 0 ? (
              <Empty
                icon={<Layers className="size-12 opacity-40" />}
                title={t("stack.noStacks")}
                text={t("stack.noStacksDesc")}
                action={t("stack.createFirst")}
                onAction={() => setOpen({ kind: "stackForm" })}
              />
            ) : (
              <div className="grid grid-cols-1 gap-3 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
                {shownStacks.map((s) => (
                  <TemplateCardShell
                    key={s.id}
                    metadata={s.metadata}
                    pinned={s.pinned}
                    deployCount={s.stats.deployCount}
                    stack
                    services={s.services}
                    subtitle={t("stack.servicesCount", { count: s.services.length })}
                    deployDisabled={!cliInstalled}
                    actions={{
                      onEdit: () => setOpen({ kind: "stackForm", stack: s }),
                      onDeploy: () => setOpen({ kind: "stackDeploy", stack: s }),
                      onDuplicate: () => void attempt(async () => (await stacks()).duplicate(s.id), loadStacks, t("template.duplicate.success"), t("template.duplicate.failed")),
                      onTogglePin: () => void attempt(async () => (await stacks()).togglePin(s.id), loadStacks),
                      onDelete: () => setOpen({ kind: "stackDelete", stack: s }),
                    }}
                  />
                ))}
              </div>
            )}
          </TabsContent>
        )}
      </Tabs>

      <TemplateFormDialog open={open.kind === "form"} template={open.kind === "form" ? open.template : undefined} onClose={close} onSave={saveTemplate} />
      <StackFormDialog open={open.kind === "stackForm"} stack={open.kind === "stackForm" ? open.stack : undefined} onClose={close} onSave={saveStack} />
      <TemplateDeployDialog
        template={open.kind === "deploy" ? open.template : undefined}
        onClose={close}
        onDeployed={(tpl) => counted(() => service.incrementTemplateUsage(tpl.id), loadTemplates)}
      />
      <StackDeployDialog
        stack={open.kind === "stackDeploy" ? open.stack : undefined}
        cliInstalled={cliInstalled}
        onClose={close}
        onDeployed={(s) => counted(async () => (await stacks()).incrementDeployCount(s.id), loadStacks)}
      />
      <TemplateDeleteDialog
        name={open.kind === "delete" ? open.template.metadata.name : open.kind === "stackDelete" ? open.stack.metadata.name : undefined}
        onClose={close}
        onConfirm={async () => {
          try {
            if (open.kind === "delete") {
              await service.deleteTemplate(open.template.id);
              await loadTemplates();
            } else if (open.kind === "stackDelete") {
              await (await stacks()).delete(open.stack.id);
              await loadStacks();
            }
            toast.success(t("template.delete.success"));
            close();
          } catch (error) {
            console.error("Failed to delete template", error);
            toast.error(t("template.delete.failed"));
          }
        }}
      />
    </PageContainer>
  );
}
