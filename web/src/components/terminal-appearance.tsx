// The appearance settings of terminals: font size, cursor and colour theme. Each change
// goes to the owner at once (the settings page stores it).
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../lib/utils";
import type { CursorStyle, TerminalSettings } from "../stores/settings-store";
import { TERMINAL_THEMES, type TerminalTheme } from "../themes/terminal-themes";
import { Input, Label, Switch } from "./ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "./ui/select";

export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 32;

/** A whole number from 8 to 32, else nothing. */
export function acceptedFontSize(text: string): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const n = Number(text);
  return n >= MIN_FONT_SIZE && n <= MAX_FONT_SIZE ? n : null;
}

export function TerminalThemeCard({ theme, selected, onSelect }: { theme: TerminalTheme; selected: boolean; onSelect(): void }) {
  const p = theme.theme;
  return (
    <button
      type="button"
      onClick={onSelect}
      aria-pressed={selected}
      className={cn(
        "overflow-hidden rounded-lg border text-left transition-colors",
        selected ? "border-primary ring-2 ring-primary" : "hover:border-primary/50",
      )}
    >
      <div className="h-[68px] px-2.5 py-2 font-mono text-[10px] leading-[1.5]" style={{ background: p.background, color: p.foreground }}>
        <div>
          <span style={{ color: p.green }}>user</span>@<span style={{ color: p.blue }}>host</span>:~$ <span style={{ color: p.yellow }}>ls</span>
        </div>
        <div>
          <span style={{ color: p.blue }}>src/</span> <span style={{ color: p.green }}>README</span> <span style={{ color: p.cyan }}>config</span>
        </div>
        <div>
          <span style={{ color: p.red }}>error</span> <span style={{ color: p.magenta }}>warn</span> <span style={{ color: p.white }}>info</span>
        </div>
      </div>
      <div className="flex items-center justify-between border-t bg-background px-2.5 py-1.5 text-xs">
        <span className="truncate">{theme.name}</span>
        {selected && <span className="rounded bg-primary px-1 text-[10px] text-primary-foreground">✓</span>}
      </div>
    </button>
  );
}

export interface TerminalAppearanceProps {
  settings: TerminalSettings;
  themeId: string;
  onSettingsChange(partial: Partial<TerminalSettings>): void;
  onThemeChange(id: string): void;
}

export function TerminalAppearance({ settings, themeId, onSettingsChange: setSettings, onThemeChange: setTheme }: TerminalAppearanceProps) {
  const { t } = useTranslation();
  const [fontText, setFontText] = useState(String(settings.fontSize));
  useEffect(() => setFontText(String(settings.fontSize)), [settings.fontSize]);

  return (
    <div className="grid gap-5">
      <div className="grid grid-cols-[1fr_auto] items-center gap-3">
        <Label htmlFor="terminal-font-size">{t("common.fontSize")}</Label>
        <Input
          id="terminal-font-size"
          inputMode="numeric"
          className="w-20"
          value={fontText}
          onChange={(e) => {
            setFontText(e.target.value);
            const size = acceptedFontSize(e.target.value);
            if (size !== null) setSettings({ fontSize: size });
          }}
          onBlur={() => setFontText(String(settings.fontSize))}
        />
        <Label htmlFor="terminal-cursor-blink">{t("common.cursorBlink")}</Label>
        <Switch id="terminal-cursor-blink" checked={settings.cursorBlink} onCheckedChange={(v) => setSettings({ cursorBlink: v })} />
        <Label>{t("common.cursorStyle")}</Label>
        <Select value={settings.cursorStyle} onValueChange={(v) => setSettings({ cursorStyle: v as CursorStyle })}>
          <SelectTrigger className="w-36" aria-label={t("common.cursorStyle")}>
            <SelectValue />
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="block">{t("common.cursorStyleBlock")}</SelectItem>
            <SelectItem value="underline">{t("common.cursorStyleUnderline")}</SelectItem>
            <SelectItem value="bar">{t("common.cursorStyleBar")}</SelectItem>
          </SelectContent>
        </Select>
      </div>
      <div className="grid gap-2">
        <Label>{t("common.colorTheme")}</Label>
        <div className="grid grid-cols-2 gap-3 sm:grid-cols-3">
          {TERMINAL_THEMES.map((theme) => (
            <TerminalThemeCard key={theme.id} theme={theme} selected={theme.id === themeId} onSelect={() => setTheme(theme.id)} />
          ))}
        </div>
      </div>
    </div>
  );
}
