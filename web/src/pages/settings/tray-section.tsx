// What the tray shows: the icon alone, or the engine's CPU and memory next to it.
import { useTranslation } from "react-i18next";
import { RadioGroup } from "../../components/ui/inputs";
import { useSettingsStore, type TrayStyle } from "../../stores/settings-store";
import { Choice, SettingsCard, SettingsRow, SettingsSection } from "./settings-layout";

const STYLES: { value: TrayStyle; key: string }[] = [
  { value: "icon", key: "settings.tray.iconOnly" },
  { value: "stats", key: "settings.tray.showStats" },
];

export function TraySection() {
  const { t } = useTranslation();
  const trayStyle = useSettingsStore.use.trayStyle();
  const setTrayStyle = useSettingsStore.use.setTrayStyle();
  return (
    <SettingsSection id="settings-tray" title={t("settings.tray.title")}>
      <SettingsCard>
        <SettingsRow label={t("settings.tray.style")} description={t("settings.tray.styleDesc")}>
          <RadioGroup
            aria-label={t("settings.tray.style")}
            value={trayStyle}
            onValueChange={(v) => STYLES.some((s) => s.value === v) && setTrayStyle(v as TrayStyle)}
          >
            {STYLES.map((s) => (
              <Choice key={s.value} id={`tray-style-${s.value}`} value={s.value}>
                {t(s.key)}
              </Choice>
            ))}
          </RadioGroup>
        </SettingsRow>
      </SettingsCard>
    </SettingsSection>
  );
}
