// The build dialog's form: files, tag, options, resources and the lists of rows.
import { useId, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { FolderOpen, Plus, X } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { Checkbox, Input, Label } from "../../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../../components/ui/select";
import { cn } from "../../../lib/utils";
import { NETWORK_MODES, normaliseTag, type BuildForm, type KeyValueRow } from "./build-form";

export interface BuildFormFieldsProps {
  form: BuildForm;
  onChange(form: BuildForm): void;
  disabled: boolean;
  dockerfileExists: boolean;
  onBrowseDockerfile(): void;
  onBrowseContext(): void;
}

function Field({ label, children, id }: { label: string; id: string; children: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <Label htmlFor={id} className="text-xs">
        {label}
      </Label>
      {children}
    </div>
  );
}

function TextInput({ label, value, onChange, disabled, inputMode }: { label: string; value: string; onChange(v: string): void; disabled: boolean; inputMode?: "numeric" }) {
  const id = useId();
  return (
    <Field id={id} label={label}>
      <Input id={id} value={value} inputMode={inputMode} disabled={disabled} onChange={(e) => onChange(e.target.value)} />
    </Field>
  );
}

function PathInput({ label, value, invalid, disabled, onBrowse }: { label: string; value: string; invalid?: boolean; disabled: boolean; onBrowse(): void }) {
  const { t } = useTranslation();
  const id = useId();
  return (
    <Field id={id} label={label}>
      <div className="flex gap-2">
        <Input id={id} value={value} readOnly aria-invalid={invalid || undefined} className={cn(invalid && "border-destructive")} />
        <Button type="button" variant="outline" size="sm" disabled={disabled} onClick={onBrowse}>
          <FolderOpen />
          {t("image.build.browse")}
        </Button>
      </div>
    </Field>
  );
}

function Flag({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange(on: boolean): void; disabled: boolean }) {
  const id = useId();
  return (
    <div className="flex items-center gap-2">
      <Checkbox id={id} checked={checked} disabled={disabled} onCheckedChange={(v) => onChange(v === true)} />
      <Label htmlFor={id} className="text-sm font-normal">
        {label}
      </Label>
    </div>
  );
}

function RowList({ title, rows, onChange, addText, keyText, valueText, disabled }: { title: string; rows: KeyValueRow[]; onChange(rows: KeyValueRow[]): void; addText: string; keyText: string; valueText: string; disabled: boolean }) {
  const { t } = useTranslation();
  const set = (n: number, row: KeyValueRow) => onChange(rows.map((r, i) => (i === n ? row : r)));
  return (
    <fieldset className="flex flex-col gap-2" aria-label={title}>
      <div className="flex items-center justify-between">
        <legend className="text-xs font-medium">{title}</legend>
        <Button type="button" variant="ghost" size="sm" disabled={disabled} onClick={() => onChange([...rows, { key: "", value: "" }])}>
          <Plus />
          {addText}
        </Button>
      </div>
      {rows.map((row, n) => (
        <div key={n} className="flex gap-2">
          <Input aria-label={keyText} placeholder={keyText} value={row.key} disabled={disabled} onChange={(e) => set(n, { ...row, key: e.target.value })} />
          <Input aria-label={valueText} placeholder={valueText} value={row.value} disabled={disabled} onChange={(e) => set(n, { ...row, value: e.target.value })} />
          <Button type="button" variant="ghost" size="icon" className="size-9 shrink-0" aria-label={t("image.build.remove")} disabled={disabled} onClick={() => onChange(rows.filter((_, i) => i !== n))}>
            <X />
          </Button>
        </div>
      ))}
    </fieldset>
  );
}

function SourceList({ sources, onChange, disabled }: { sources: string[]; onChange(s: string[]): void; disabled: boolean }) {
  const { t } = useTranslation();
  const title = t("image.build.cacheFrom");
  return (
    <fieldset className="flex flex-col gap-2" aria-label={title}>
      <div className="flex items-center justify-between">
        <legend className="text-xs font-medium">{title}</legend>
        <Button type="button" variant="ghost" size="sm" disabled={disabled} onClick={() => onChange([...sources, ""])}>
          <Plus />
          {t("image.build.addSource")}
        </Button>
      </div>
      {sources.map((source, n) => (
        <div key={n} className="flex gap-2">
          <Input aria-label={title} value={source} disabled={disabled} onChange={(e) => onChange(sources.map((s, i) => (i === n ? e.target.value : s)))} />
          <Button type="button" variant="ghost" size="icon" className="size-9 shrink-0" aria-label={t("image.build.remove")} disabled={disabled} onClick={() => onChange(sources.filter((_, i) => i !== n))}>
            <X />
          </Button>
        </div>
      ))}
    </fieldset>
  );
}

export function BuildFormFields({ form, onChange, disabled, dockerfileExists, onBrowseDockerfile, onBrowseContext }: BuildFormFieldsProps) {
  const { t } = useTranslation();
  const set = <K extends keyof BuildForm>(key: K) => (value: BuildForm[K]) => onChange({ ...form, [key]: value });
  const networkId = useId();
  const numbers: [keyof BuildForm, string][] = [
    ["memory", "image.build.memory"],
    ["memorySwap", "image.build.memorySwap"],
    ["cpuShares", "image.build.cpuShares"],
    ["shmSize", "image.build.shmSize"],
    ["cpuPeriod", "image.build.cpuPeriod"],
    ["cpuQuota", "image.build.cpuQuota"],
  ];
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto pr-2">
      <PathInput label={t("image.build.dockerfile")} value={form.dockerfilePath} invalid={!dockerfileExists} disabled={disabled} onBrowse={onBrowseDockerfile} />
      {!dockerfileExists && <p className="-mt-2 text-xs text-destructive">{t("image.build.dockerfileMissing")}</p>}
      <TextInput label={t("image.build.imageTag")} value={form.imageTag} disabled={disabled} onChange={(v) => set("imageTag")(normaliseTag(v))} />
      <PathInput label={t("image.build.context")} value={form.contextPath} disabled={disabled} onBrowse={onBrowseContext} />

      <section className="flex flex-col gap-3" aria-label={t("image.build.options")}>
        <h4 className="text-sm font-semibold">{t("image.build.options")}</h4>
        <div className="grid grid-cols-2 gap-2">
          <Flag label={t("image.build.noCache")} checked={form.noCache} disabled={disabled} onChange={set("noCache")} />
          <Flag label={t("image.build.pull")} checked={form.pull} disabled={disabled} onChange={set("pull")} />
          <Flag label={t("image.build.rm")} checked={form.rm} disabled={disabled} onChange={set("rm")} />
          <Flag label={t("image.build.forceRm")} checked={form.forceRm} disabled={disabled} onChange={set("forceRm")} />
          <Flag label={t("image.build.squash")} checked={form.squash} disabled={disabled} onChange={set("squash")} />
        </div>
        <div className="grid grid-cols-3 gap-3">
          <TextInput label={t("image.build.target")} value={form.target} disabled={disabled} onChange={set("target")} />
          <TextInput label={t("image.build.platform")} value={form.platform} disabled={disabled} onChange={set("platform")} />
          <Field id={networkId} label={t("image.build.network")}>
            <Select value={form.networkMode || undefined} disabled={disabled} onValueChange={set("networkMode")}>
              <SelectTrigger id={networkId}>
                <SelectValue placeholder={t("image.build.networkModes.default")} />
              </SelectTrigger>
              <SelectContent>
                {NETWORK_MODES.map((mode) => (
                  <SelectItem key={mode} value={mode}>
                    {t(`image.build.networkModes.${mode}`)}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </Field>
        </div>
      </section>

      <section className="flex flex-col gap-3" aria-label={t("image.build.resources")}>
        <h4 className="text-sm font-semibold">{t("image.build.resources")}</h4>
        <div className="grid grid-cols-3 gap-3">
          {numbers.map(([key, label]) => (
            <TextInput key={key} label={t(label)} value={form[key] as string} inputMode="numeric" disabled={disabled} onChange={(v) => set(key)(v as never)} />
          ))}
          <TextInput label={t("image.build.cpusetCpus")} value={form.cpusetCpus} disabled={disabled} onChange={set("cpusetCpus")} />
        </div>
      </section>

      <RowList title={t("image.build.labels")} rows={form.labels} onChange={set("labels")} addText={t("image.build.addLabel")} keyText={t("image.build.key")} valueText={t("image.build.value")} disabled={disabled} />
      <RowList title={t("image.build.buildArgs")} rows={form.buildArgs} onChange={set("buildArgs")} addText={t("image.build.addArg")} keyText={t("image.build.key")} valueText={t("image.build.value")} disabled={disabled} />
      <RowList title={t("image.build.extraHosts")} rows={form.extraHosts} onChange={set("extraHosts")} addText={t("image.build.addHost")} keyText={t("image.build.hostName")} valueText={t("image.build.address")} disabled={disabled} />
      <SourceList sources={form.cacheFrom} onChange={set("cacheFrom")} disabled={disabled} />
    </div>
  );
}
