// The three switches the engine event monitor reads before it raises a notification.
import { useTranslation } from "react-i18next";
import { Switch } from "../../components/ui/inputs";
import { useSettingsStore } from "../../stores/settings-store";
import { SettingsCard, SettingsRow, SettingsSection } from "./settings-layout";

export function NotificationsSection() {
  const { t } = useTranslation();
  const s = useSettingsStore();
  return (
    <SettingsSection id="settings-notifications" title={t("settings.notification.title")} description={t("settings.notification.permissionHint")}>
      <SettingsCard>
        <SettingsRow htmlFor="notify-enable" label={t("settings.notification.enable")} description={t("settings.notification.enableDesc")}>
          <Switch id="notify-enable" checked={s.notificationsEnabled} onCheckedChange={s.setNotificationsEnabled} />
        </SettingsRow>
        {s.notificationsEnabled && (
          <>
            <SettingsRow htmlFor="notify-unhealthy" label={t("settings.notification.unhealthy")} description={t("settings.notification.unhealthyDesc")}>
              <Switch id="notify-unhealthy" checked={s.notifyOnUnhealthy} onCheckedChange={s.setNotifyOnUnhealthy} />
            </SettingsRow>
            <SettingsRow htmlFor="notify-exit" label={t("settings.notification.exit")} description={t("settings.notification.exitDesc")}>
              <Switch id="notify-exit" checked={s.notifyOnContainerExit} onCheckedChange={s.setNotifyOnContainerExit} />
            </SettingsRow>
          </>
        )}
      </SettingsCard>
    </SettingsSection>
  );
}
