import type en from "./en";

// Same keys as the English table: the type refuses a missing or extra key.
const table: typeof en = {
  translation: {
    nav: {
      dashboard: "Panel",
      settings: "Configuración",
    },
    common: {
      cancel: "Cancelar",
      loading: "Cargando...",
      retry: "Reintentar",
      language: "Idioma",
    },
    toast: {
      success: "Éxito",
      error: "Error",
      failed: "Fallido",
    },
    compose: {
      removeContainerCount_one: "{{count}} contenedor se detendrá y eliminará",
      removeContainerCount_other: "{{count}} contenedores se detendrán y eliminarán",
    },
  },
  kubernetes: {
    common: {
      copied: "Copiado",
      cancel: "Cancelar",
      apply: "Aplicar",
    },
    namespace: {
      title: "Espacio de nombres",
      switchTo: "Cambiar a {{namespace}}",
    },
  },
};

export default table;
