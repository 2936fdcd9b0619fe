export default {
  translation: {
    nav: {
      dashboard: "Dashboard",
      settings: "Settings",
    },
    common: {
      cancel: "Cancel",
      loading: "Loading...",
      retry: "Retry",
      language: "Language",
    },
    toast: {
      success: "Success",
      error: "Error",
      failed: "Failed",
    },
    compose: {
      removeContainerCount_one: "{{count}} container will be stopped and removed",
      removeContainerCount_other: "{{count}} containers will be stopped and removed",
    },
  },
  kubernetes: {
    common: {
      copied: "Copied",
      cancel: "Cancel",
      apply: "Apply",
    },
    namespace: {
      title: "Namespace",
      switchTo: "Switch to {{namespace}}",
    },
  },
};
