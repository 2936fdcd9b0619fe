// The removal options of the remove dialog and the batch delete: force, volumes, and a box for both.
import { useId } from "react";
import { useTranslation } from "react-i18next";
import { Checkbox, Label } from "../../../components/ui/inputs";

export interface RemoveChoice {
  force: boolean;
  v: boolean;
}

export const NO_REMOVE_OPTIONS: RemoveChoice = { force: false, v: false };

export function RemoveOptionsFields({ value, onChange }: { value: RemoveChoice; onChange(value: RemoveChoice): void }) {
  const { t } = useTranslation();
  const id = useId();
  const row = (key: string, label: string, checked: boolean, set: (on: boolean) => void) => (
    <div className="flex items-center gap-2">
      <Checkbox id={`${id}-${key}`} checked={checked} onCheckedChange={(on) => set(on === true)} />
      <Label htmlFor={`${id}-${key}`} className="font-normal">
        {label}
      </Label>
    </div>
  );
  return (
    <div className="grid gap-2.5">
      {row("all", t("containerList.remove.allSelected"), value.force && value.v, (on) => onChange({ force: on, v: on }))}
      {row("force", t("containerList.remove.force"), value.force, (force) => onChange({ ...value, force }))}
      {row("volumes", t("containerList.remove.volumes"), value.v, (v) => onChange({ ...value, v }))}
    </div>
  );
}
