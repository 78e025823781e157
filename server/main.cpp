#include "adaptersource.h"
#include "appsetup.h"
#include "serverwindow.h"
#include "singleinstance.h"

#include <QApplication>

namespace {
// Stands in until the system's adapter listing is in the tree.
class NoAdapterSource : public AdapterSource
{
public:
    std::unique_ptr<AdapterConnection> open() override { return nullptr; }
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InstallChineseTranslations(app);
    SingleInstance single(QStringLiteral("quillon_server"));
    NoAdapterSource adapters;
    ServerWindow window(adapters);
    if (!window.Form_Load(!single.acquire()))
        return 0;
    window.show();
    return app.exec();
}
