import TarvoApp

// The account settings screen of "/account".
ScreenPlaceholder {
    title: "Account"
}
