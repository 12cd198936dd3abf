import TarvoApp

// The integrations screen of "/integrations".
ScreenPlaceholder {
    title: "Integrations"
}
