// Adding a registry (its type first, then its form) and editing one (the form of its type,
// filled from the stored login; an emptied field keeps what is stored).
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ArrowLeft, Eye, EyeOff, Loader2 } from "lucide-react";
import { toast } from "sonner";
import { registryService } from "../../../db/registry-access";
import type { RegistryRow } from "../../../db/registry-service";
import type { RegistryType } from "../../../db/registry-reference";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { Input, Label } from "../../../components/ui/inputs";
import { useAppStore } from "../../../stores/app";
import { RegistryTypeIcon } from "./registry-type-icon";
import { awsParts, awsUrl, REGISTRY_TYPES, typeInfo, type RegistryTypeInfo } from "./registry-rules";

interface Form {
  name: string;
  url: string;
  username: string;
  credential: string;
}

const EMPTY: Form = { name: "", url: "", username: "", credential: "" };

export function useTypeLabel() {
  const { t } = useTranslation();
  return (info: RegistryTypeInfo) => (info.translated ? t(info.label) : info.label);
}

function Fields({ info, form, onChange }: { info: RegistryTypeInfo; form: Form; onChange(form: Form): void }) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  // The two fields are not stored: they are read back from the address and make it anew.
  const [aws, setAws] = useState(() => awsParts(form.url));
  const set = (part: Partial<Form>) => onChange({ ...form, ...part });
  const setAwsPart = (part: Partial<typeof aws>) => {
    const next = { ...aws, ...part };
    setAws(next);
    set({ url: awsUrl(next.account, next.region) });
  };
  const field = (id: string, label: string, input: React.ReactNode) => (
    <div className="grid gap-1.5">
      <Label htmlFor={id}>{label}</Label>
      {input}
    </div>
  );
  return (
    <div className="grid gap-3">
      {field("registry-name", t("registries.name"), <Input id="registry-name" value={form.name} placeholder={t("registries.namePlaceholder")} onChange={(e) => set({ name: e.target.value })} />)}
      {info.address === "shown" &&
        field("registry-url", t("registries.url"), <Input id="registry-url" value={form.url} placeholder={info.urlPlaceholder} onChange={(e) => set({ url: e.target.value })} />)}
      {info.address === "aws" && (
        <>
          {field("registry-account", t("registries.accountId"), <Input id="registry-account" value={aws.account} placeholder={t("registries.accountPlaceholder")} onChange={(e) => setAwsPart({ account: e.target.value })} />)}
          {field("registry-region", t("registries.region"), <Input id="registry-region" value={aws.region} placeholder={t("registries.regionPlaceholder")} onChange={(e) => setAwsPart({ region: e.target.value })} />)}
        </>
      )}
      {field(
        "registry-username",
        info.type === "aws_ecr" ? t("registries.accessKeyId") : t("registries.username"),
        <Input
          id="registry-username"
          value={form.username}
          autoComplete="off"
          placeholder={info.type === "aws_ecr" ? t("registries.accessKeyPlaceholder") : t("registries.usernamePlaceholder")}
          onChange={(e) => set({ username: e.target.value })}
        />,
      )}
      {field(
        "registry-secret",
        t(`registries.secrets.${info.secret}`),
        <div className="relative">
          <Input
            id="registry-secret"
            type={shown ? "text" : "password"}
            autoComplete="off"
            className="pr-9"
            value={form.credential}
            placeholder={t(`registries.secretPlaceholders.${info.secret}`)}
            onChange={(e) => set({ credential: e.target.value })}
          />
          <Button type="button" variant="ghost" size="icon" className="absolute right-0.5 top-0.5 size-8" aria-label={t("registries.showSecret")} onClick={() => setShown(!shown)}>
            {shown ? <EyeOff /> : <Eye />}
          </Button>
        </div>,
      )}
    </div>
  );
}

export function AddRegistryDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation();
  const label = useTypeLabel();
  const [type, setType] = useState<RegistryType | null>(null);
  const [form, setForm] = useState<Form>(EMPTY);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    setType(null);
    setForm(EMPTY);
  }, [open]);
  const choose = (info: RegistryTypeInfo) => {
    setType(info.type);
    setForm({ ...EMPTY, url: info.defaultUrl });
  };
  const save = async () => {
    if (!type) return;
    setSaving(true);
    try {
      await registryService().createRegistry(form.name, type, form.url, form.username, form.credential);
      toast.success(t("registries.saved"));
      useAppStore.getState().fetchRegistries().catch((e) => console.error(e));
      onClose();
    } catch (e) {
      console.error(e);
      toast.error(t("registries.saveFailed"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="transition-[height] duration-300">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            {type && (
              <Button variant="ghost" size="icon" className="size-7" aria-label={t("registries.back")} onClick={() => setType(null)}>
                <ArrowLeft />
              </Button>
            )}
            {t("registries.add")}
          </DialogTitle>
          <DialogDescription>{type ? t("registries.description") : t("registries.selectType")}</DialogDescription>
        </DialogHeader>
        {!type ? (
          <div className="grid grid-cols-2 gap-2">
            {REGISTRY_TYPES.map((info) => (
              <Button key={info.type} variant="outline" className="h-12 justify-start" data-registry-type={info.type} onClick={() => choose(info)}>
                <RegistryTypeIcon type={info.type} />
                {label(info)}
              </Button>
            ))}
          </div>
        ) : (
          <>
            <Fields info={typeInfo(type)} form={form} onChange={setForm} />
            <DialogFooter>
              <Button disabled={saving} onClick={() => void save()}>
                {saving && <Loader2 className="animate-spin" />}
                {t("registries.save")}
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}

export function EditRegistryDialog({ registry, onClose }: { registry: RegistryRow | null; onClose(): void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<Form>(EMPTY);
  const [saving, setSaving] = useState(false);
  const [filled, setFilled] = useState<string | null>(null);
  useEffect(() => {
    if (!registry) return setFilled(null);
    setForm({ ...EMPTY, name: registry.name, url: registry.url });
    setFilled(registry.id);
    registryService()
      .getCredentials(registry.id)
      .then(
        (login) => login && setForm((f) => ({ ...f, username: login.username, credential: login.credential })),
        (e) => console.error(e),
      );
  }, [registry]);
  const save = async () => {
    if (!registry) return;
    setSaving(true);
    const given = (v: string) => (v ? v : undefined);
    try {
      await registryService().updateRegistry(registry.id, given(form.name), given(form.url), given(form.username), given(form.credential));
      toast.success(t("registries.updated"));
      useAppStore.getState().fetchRegistries().catch((e) => console.error(e));
      onClose();
    } catch (e) {
      console.error(e);
      toast.error(t("registries.updateFailed"));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog open={registry !== null} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t("registries.editTitle")}</DialogTitle>
          <DialogDescription>{t("registries.description")}</DialogDescription>
        </DialogHeader>
        {registry && filled === registry.id && <Fields key={registry.id} info={typeInfo(registry.type)} form={form} onChange={setForm} />}
        <DialogFooter>
          <Button disabled={saving} onClick={() => void save()}>
            {saving && <Loader2 className="animate-spin" />}
            {t("registries.save")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
