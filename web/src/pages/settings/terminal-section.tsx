// The shell new terminals start with: one of the usual three, or any path typed in.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Input, Label } from "../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { useSettingsStore } from "../../stores/settings-store";
import { SettingsCard, SettingsSection } from "./settings-layout";

const LISTED_SHELLS = ["/bin/sh", "/bin/bash", "/bin/zsh"];
const CUSTOM = "custom";

export function TerminalSection() {
  const { t } = useTranslation();
  const stored = useSettingsStore.use.defaultShell();
  const setDefaultShell = useSettingsStore.use.setDefaultShell();
  // Decided once when the page opens: a stored shell outside the list is a custom one.
  const [custom, setCustom] = useState(() => !LISTED_SHELLS.includes(stored));
  const [customText, setCustomText] = useState(() => (LISTED_SHELLS.includes(stored) ? "" : stored));

  const choose = (value: string) => {
    if (value === CUSTOM) {
      setCustom(true);
      return;
    }
    setCustom(false);
    setDefaultShell(value);
  };
  const typeCustom = (text: string) => {
    setCustomText(text);
    if (text.trim()) setDefaultShell(text.trim());
  };

  return (
    <SettingsSection id="settings-terminal" title={t("settings.terminal.title")}>
      <SettingsCard>
        <div className="space-y-2">
          <Label htmlFor="default-shell">{t("settings.terminal.defaultShell")}</Label>
          <div className="flex gap-2">
            {custom && (
              <Input
                aria-label={t("settings.terminal.customShell")}
                className="flex-1 font-mono"
                placeholder="/bin/custom-shell"
                value={customText}
                onChange={(e) => typeCustom(e.target.value)}
              />
            )}
            <Select value={custom ? CUSTOM : stored} onValueChange={choose}>
              <SelectTrigger id="default-shell" className="w-44 font-mono">
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {LISTED_SHELLS.map((shell) => (
                  <SelectItem key={shell} value={shell} className="font-mono">
                    {shell}
                  </SelectItem>
                ))}
                <SelectItem value={CUSTOM}>{t("settings.terminal.customShell")}</SelectItem>
              </SelectContent>
            </Select>
          </div>
          <p className="text-sm text-muted-foreground">{t("settings.terminal.defaultShellHint")}</p>
        </div>
      </SettingsCard>
    </SettingsSection>
  );
}
