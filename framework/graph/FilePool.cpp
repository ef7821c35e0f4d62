#include "framework/graph/FilePool.h"

FilePool::~FilePool()
{
    for (auto& [name, file] : files)
        QObject::release (file);
}
