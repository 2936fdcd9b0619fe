// The command palette's global shortcut, recorded from the next key press.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../components/ui/button";
import { cn } from "../../lib/utils";
import { SETTINGS_DEFAULTS, useSettingsStore } from "../../stores/settings-store";
import { SettingsCard, SettingsRow, SettingsSection } from "./settings-layout";
import { displayShortcut, isMacPlatform, shortcutFromKeyPress } from "./shortcut";

export function ShortcutSection() {
  const { t } = useTranslation();
  const shortcut = useSettingsStore.use.spotlightShortcut();
  const setSpotlightShortcut = useSettingsStore.use.setSpotlightShortcut();
  const [listening, setListening] = useState(false);
  const mac = isMacPlatform();

  useEffect(() => {
    if (!listening) return;
    // Caught before every other handler, so the keys being recorded trigger nothing else.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const recorded = shortcutFromKeyPress(e, mac);
      if (!recorded) return;
      setListening(false);
      void setSpotlightShortcut(recorded);
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [listening, mac, setSpotlightShortcut]);

  const reset = () => {
    setListening(false);
    void setSpotlightShortcut(SETTINGS_DEFAULTS.spotlightShortcut);
  };

  return (
    <SettingsSection id="settings-shortcut" title={t("settings.shortcut.title")}>
      <SettingsCard>
        <SettingsRow label={t("settings.shortcut.commandPalette")} description={t("settings.shortcut.commandPaletteDesc")}>
          <div className="flex shrink-0 gap-2">
            <Button
              variant="outline"
              aria-label={t("settings.shortcut.commandPalette")}
              aria-pressed={listening}
              className={cn("min-w-32 font-mono", listening && "border-primary ring-2 ring-primary/40")}
              onClick={() => setListening((on) => !on)}
            >
              {listening ? t("settings.shortcut.recording") : displayShortcut(shortcut, mac)}
            </Button>
            <Button variant="ghost" onClick={reset}>
              {t("settings.shortcut.reset")}
            </Button>
          </div>
        </SettingsRow>
      </SettingsCard>
    </SettingsSection>
  );
}
