// The terminal's settings: appearance, applied and stored as it changes, and the session's
// shell and user, which take effect only through "Apply & Reopen".
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { TerminalAppearance } from "../../components/terminal-appearance";
import { Button } from "../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../components/ui/dialog";
import { Input, Label } from "../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { cn } from "../../lib/utils";
import { useSettingsStore } from "../../stores/settings-store";

export const SHELL_PRESETS = ["/bin/sh", "/bin/bash", "/bin/zsh"];
const CUSTOM = "__custom__";

/** The Session tab's fields; they outlive the dialog so Cancel keeps the edits. */
export interface SessionFields {
  shell: string;
  user: string;
}

export function TerminalSettingsDialog({
  open,
  onClose,
  fields,
  onFieldsChange,
  onApply,
}: {
  open: boolean;
  onClose(): void;
  fields: SessionFields;
  onFieldsChange(fields: SessionFields): void;
  onApply(fields: SessionFields): void;
}) {
  const { t } = useTranslation();
  const settings = useSettingsStore.use.terminalSettings();
  const themeId = useSettingsStore.use.terminalTheme();
  const setSettings = useSettingsStore.use.setTerminalSettings();
  const setTheme = useSettingsStore.use.setTerminalTheme();
  const [tab, setTab] = useState<"appearance" | "session">("appearance");
  const [customMode, setCustomMode] = useState(() => !SHELL_PRESETS.includes(fields.shell));
  const custom = customMode || !SHELL_PRESETS.includes(fields.shell);

  const tabButton = (id: typeof tab, label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === id}
      onClick={() => setTab(id)}
      className={cn("rounded-md px-3 py-1 text-sm", tab === id ? "bg-background shadow" : "text-muted-foreground")}
    >
      {label}
    </button>
  );

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>{t("terminal.configuration")}</DialogTitle>
          <DialogDescription>{t("common.terminalThemeDescription")}</DialogDescription>
        </DialogHeader>
        <div role="tablist" className="inline-flex w-fit gap-1 rounded-lg bg-muted p-1">
          {tabButton("appearance", t("terminal.appearanceTab"))}
          {tabButton("session", t("terminal.sessionTab"))}
        </div>
        {tab === "appearance" ? (
          <div role="tabpanel" className="max-h-[60vh] overflow-auto">
            <TerminalAppearance settings={settings} themeId={themeId} onSettingsChange={setSettings} onThemeChange={setTheme} />
          </div>
        ) : (
          <div role="tabpanel" className="grid gap-4">
            <div className="grid gap-2">
              <Label>{t("terminal.shell")}</Label>
              <Select
                value={custom ? CUSTOM : fields.shell}
                onValueChange={(v) => {
                  if (v === CUSTOM) {
                    setCustomMode(true);
                  } else {
                    setCustomMode(false);
                    onFieldsChange({ ...fields, shell: v });
                  }
                }}
              >
                <SelectTrigger aria-label={t("terminal.shell")}>
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {SHELL_PRESETS.map((shell) => (
                    <SelectItem key={shell} value={shell}>
                      {shell}
                    </SelectItem>
                  ))}
                  <SelectItem value={CUSTOM}>{t("settings.terminal.customShell")}</SelectItem>
                </SelectContent>
              </Select>
              {custom && (
                <Input
                  aria-label={t("settings.terminal.customShell")}
                  placeholder="/bin/custom-shell"
                  value={fields.shell}
                  onChange={(e) => onFieldsChange({ ...fields, shell: e.target.value })}
                />
              )}
              <p className="text-xs text-muted-foreground">{t("terminal.shellHint")}</p>
            </div>
            <div className="grid gap-2">
              <Label htmlFor="terminal-user">{t("terminal.user")}</Label>
              <Input
                id="terminal-user"
                placeholder="root"
                value={fields.user}
                onChange={(e) => onFieldsChange({ ...fields, user: e.target.value })}
              />
              <p className="text-xs text-muted-foreground">{t("terminal.userHint")}</p>
            </div>
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("terminal.cancel")}
          </Button>
          <Button onClick={() => onApply(fields)}>{t("terminal.applyAndReopen")}</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
