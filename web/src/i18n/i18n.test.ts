import { beforeAll, expect, it } from "vitest";
import { changeLanguage, i18n, initI18n, languages } from ".";

beforeAll(() => initI18n());

it("lists the four languages in picker order", () => {
  expect(languages).toEqual([
    { value: "en", label: "English" },
    { value: "zh", label: "中文" },
    { value: "ja", label: "日本語" },
    { value: "es", label: "Español" },
  ]);
});

it.each([
  ["en", "common.retry", {}, "Retry"],
  ["es", "common.retry", {}, "Reintentar"],
  ["ja", "kubernetes:common.apply", {}, "適用"],
  ["en", "compose.removeContainerCount", { count: 1 }, "1 container will be stopped and removed"],
  ["en", "compose.removeContainerCount", { count: 2 }, "2 containers will be stopped and removed"],
  ["zh", "compose.removeContainerCount", { count: 1 }, "将停止并删除 1 个容器"],
  ["en", "kubernetes:namespace.switchTo", { namespace: "<b>kube-system</b>" }, "Switch to <b>kube-system</b>"],
  ["en", "kubernetes:namespace.switchTo", {}, "Switch to {{namespace}}"],
  ["zh", "host.addK8sCluster", { defaultValue: "Add K8s Cluster" }, "Add K8s Cluster"],
  ["ja", "no.such.key", {}, "no.such.key"],
  ["fr", "nav.settings", {}, "Settings"],
])("%s: %s %j gives %j", async (lng, key, options, text) => {
  await changeLanguage(lng);
  expect(i18n.t(key, options)).toBe(text);
});

it.each([
  ["en", 1, "This action cannot be undone. This will permanently delete 1 selected row."],
  ["en", 3, "This action cannot be undone. This will permanently delete 3 selected rows."],
  ["zh", 3, "此操作不可撤销。将永久删除 3 个选中的行。"],
  ["es", 1, "Esta acción no se puede deshacer. Se eliminará permanentemente 1 fila seleccionada."],
])("%s: the batch-delete confirmation for %d hosts names the count once", async (lng, count, text) => {
  await changeLanguage(lng);
  expect(i18n.t("host.batchDelete.desc", { count })).toBe(text);
});
