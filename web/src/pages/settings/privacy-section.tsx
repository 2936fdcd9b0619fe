// Usage analytics: the switch also starts or stops the tracker at once.
import { useTranslation } from "react-i18next";
import { analyticsTracker } from "../../analytics/tracker";
import { Switch } from "../../components/ui/inputs";
import { useSettingsStore } from "../../stores/settings-store";
import { SettingsCard, SettingsRow, SettingsSection } from "./settings-layout";

export function PrivacySection() {
  const { t } = useTranslation();
  const enabled = useSettingsStore.use.analyticsEnabled();
  const setAnalyticsEnabled = useSettingsStore.use.setAnalyticsEnabled();
  const toggle = (value: boolean) => {
    setAnalyticsEnabled(value);
    void analyticsTracker.setEnabled(value);
  };
  return (
    <SettingsSection id="settings-privacy" title={t("settings.privacy.title")}>
      <SettingsCard>
        <SettingsRow htmlFor="privacy-analytics" label={t("settings.privacy.analytics")} description={t("settings.privacy.analyticsDescription")}>
          <Switch id="privacy-analytics" checked={enabled} onCheckedChange={toggle} />
        </SettingsRow>
      </SettingsCard>
    </SettingsSection>
  );
}
