import type en from "./en";

// Same keys as the English table: the type refuses a missing or extra key.
const table: typeof en = {
  translation: {
    nav: {
      dashboard: "ダッシュボード",
      settings: "設定",
    },
    common: {
      cancel: "キャンセル",
      loading: "読み込み中...",
      retry: "再試行",
      language: "言語",
    },
    toast: {
      success: "成功",
      error: "エラー",
      failed: "失敗",
    },
    compose: {
      removeContainerCount_one: "{{count}} 個のコンテナを停止して削除します",
      removeContainerCount_other: "{{count}} 個のコンテナを停止して削除します",
    },
  },
  kubernetes: {
    common: {
      copied: "コピーしました",
      cancel: "キャンセル",
      apply: "適用",
    },
    namespace: {
      title: "名前空間",
      switchTo: "{{namespace}} に切り替え",
    },
  },
};

export default table;
