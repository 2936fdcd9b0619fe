import type en from "./en";

// Same keys as the English table: the type refuses a missing or extra key.
const table: typeof en = {
  translation: {
    nav: {
      dashboard: "仪表盘",
      settings: "设置",
    },
    common: {
      cancel: "取消",
      loading: "加载中...",
      retry: "重试",
      language: "语言",
    },
    toast: {
      success: "成功",
      error: "错误",
      failed: "失败",
    },
    compose: {
      removeContainerCount_one: "将停止并删除 {{count}} 个容器",
      removeContainerCount_other: "将停止并删除 {{count}} 个容器",
    },
  },
  kubernetes: {
    common: {
      copied: "已复制",
      cancel: "取消",
      apply: "应用",
    },
    namespace: {
      title: "命名空间",
      switchTo: "切换到 {{namespace}}",
    },
  },
};

export default table;
