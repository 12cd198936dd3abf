import TarvoApp

// The screen of "/pending-deletion".
ScreenPlaceholder {
    title: "Account deletion pending"
}
