// The sidebar body in Kubernetes mode.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { useLocation, useNavigate } from "react-router";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../components/ui/select";
import { useAppStore } from "../../stores/app";
import { useSettingsStore } from "../../stores/settings-store";
import { K8S_GROUPS, isGroupCollapsed, isK8sEntryActive } from "../navigation";
import { ENTRY_ICONS } from "./icons";
import { NavList } from "./nav-list";
import { useIconsOnly } from "./sidebar-context";
import { SidebarGroup } from "./sidebar-group";

export function K8sNav() {
  const { t } = useTranslation("kubernetes");
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const iconsOnly = useIconsOnly();
  const stored = useSettingsStore.use.sidebarCollapsedGroups();
  const setCollapsed = useSettingsStore.use.setSidebarGroupCollapsed();
  const namespaces = useAppStore.use.k8sNamespaces();
  const namespace = useAppStore.use.currentK8sNamespace();
  const setNamespace = useAppStore.use.setCurrentK8sNamespace();

  const groups = useMemo(
    () =>
      K8S_GROUPS.map((group) => {
        const collapsed = isGroupCollapsed(group, stored);
        return {
          group,
          collapsed,
          items: group.entries.map((entry) => {
            const active = isK8sEntryActive(entry, pathname);
            return {
              key: entry.route,
              title: t(entry.titleKey),
              icon: ENTRY_ICONS[entry.icon],
              active,
              disabled: false,
              visible: !collapsed || active,
              onSelect: () => navigate(entry.route),
            };
          }),
        };
      }),
    [stored, pathname, t, navigate],
  );

  return (
    <>
      {namespaces.length > 0 && !iconsOnly && (
        <div className="px-3 pb-1 pt-2">
          <Select value={namespace} onValueChange={setNamespace}>
            <SelectTrigger className="h-8 bg-background text-xs">
              <SelectValue placeholder={t("namespace.title")} />
            </SelectTrigger>
            <SelectContent>
              {namespaces.map((ns) => (
                <SelectItem key={ns} value={ns}>
                  {ns}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
      )}
      {groups.map(({ group, collapsed, items }, index) => (
        <SidebarGroup
          key={group.collapseKey ?? `untitled-${index}`}
          title={group.titleKey ? t(group.titleKey) : undefined}
          collapsed={collapsed}
          onToggle={group.collapseKey ? () => setCollapsed(group.collapseKey as string, !collapsed) : undefined}
        >
          <NavList items={items} />
        </SidebarGroup>
      ))}
    </>
  );
}
